import QtQuick
import VendrakeTessaly
import VendrakeTessaly.screens
import VendrakeTessaly.components

// The root of everything after the launch screen: the login screen, or the signed-in screens;
// its model decides which, and when the window may show either.
Item {
    id: root
    objectName: "contentView"

    readonly property ContentViewModel viewModel: ContentViewModel
    readonly property LoginViewModel loginViewModel: ContentViewModel.loginViewModel

    Rectangle {
        anchors.fill: parent
        color: AppPalette.darkBackground
    }

    Loader {
        objectName: "contentLoader"
        anchors.fill: parent
        active: root.viewModel.authStateKnown
        sourceComponent: root.viewModel.showsDashboard ? signedInScreen : loginScreen
    }

    Component {
        id: loginScreen
        LoginScreen {
            viewModel: ContentViewModel.loginViewModel
        }
    }

    Component {
        id: signedInScreen
        DashboardView {}
    }
}
