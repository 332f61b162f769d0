import VendrakeTessaly.checks
import VendrakeTessaly.components

OutsideServicePage {
    objectName: "darkWebMonitorView"
    navigationTitle: "Dark Web Monitor"
    headerIcon: "moon.circle.fill"
    headerTitle: "Dark Web Monitor"
    headerSubtitle: "Check if you've been hacked"
    description: "Check if your personal data has been compromised in data breaches. Have I Been Pwned searches across hundreds of data breaches."
    linkSymbol: "moon.circle.fill"
    linkLabel: "Check Have I Been Pwned"
    linkColor: AppPalette.dangerRed
    linkTarget: OutsideServiceLinks.haveIBeenPwned
    cardTitle: "PROTECTION TIPS"

    FeatureItemView { title: "Email Check"; description: "Monitor your email address" }
    FeatureItemView { title: "Password Change"; description: "Update compromised passwords" }
    FeatureItemView { title: "Notifications"; description: "Get alerted of new breaches" }
    FeatureItemView { title: "2FA Enable"; description: "Enable two-factor authentication" }
}
