import QtQuick
import VendrakeTessaly

// The root of everything after the launch screen: the login screen, or the signed-in screens
// once the sign-in client reports a user whose address is verified. An unverified user never
// gets past the login screen, also not for a moment, and neither does the new user that an
// account creation signs in and out again.
Item {
    id: root
    objectName: "contentView"

    property bool isSignedIn: false
    // Until the client's first report the window shows only the background, so that a user
    // still signed in from an earlier run never sees the login screen flash by.
    property bool authStateKnown: false
    readonly property LoginViewModel loginViewModel: LoginViewModel {}
    property var authListenerHandle: undefined
    readonly property bool showsDashboard: isSignedIn && !loginViewModel.isCreatingAccount

    function addAuthListener() {
        authListenerHandle = AuthSession.addStateDidChangeListener(handleAuthStateChange)
    }

    function handleAuthStateChange(user) {
        if (!loginViewModel.isCreatingAccount) {
            const signedIn = user !== null && user.isEmailVerified
            // Whoever comes to the machine after a sign-out finds no password in the field.
            if (isSignedIn && !signedIn)
                loginViewModel.password = ""
            isSignedIn = signedIn
        }
        authStateKnown = true
    }

    function removeAuthListener() {
        if (authListenerHandle !== undefined)
            AuthSession.removeStateDidChangeListener(authListenerHandle)
    }

    Component.onCompleted: addAuthListener()
    Component.onDestruction: removeAuthListener()

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }

    Loader {
        objectName: "contentLoader"
        anchors.fill: parent
        active: root.authStateKnown
        sourceComponent: root.showsDashboard ? signedInScreen : loginScreen
    }

    Component {
        id: loginScreen
        LoginScreen {
            viewModel: root.loginViewModel
        }
    }

    Component {
        id: signedInScreen
        DashboardView {}
    }
}
