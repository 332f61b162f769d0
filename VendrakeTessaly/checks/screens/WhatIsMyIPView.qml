import VendrakeTessaly.checks
import VendrakeTessaly.components

// Shows nothing of this machine's address or network: only the lookup site does, in the browser.
OutsideServicePage {
    objectName: "whatIsMyIPView"
    navigationTitle: "What Is My IP"
    headerIcon: "network"
    headerTitle: "What Is My IP"
    headerSubtitle: "Check your IP details"
    description: "Visit " + OutsideServiceLinks.publicIPLookupHost + " to check your public IP address and detailed network information."
    linkSymbol: "globe"
    linkLabel: "Visit What Is My IP Address"
    linkColor: AppPalette.accentCyan
    linkTarget: OutsideServiceLinks.publicIPLookup
    cardTitle: "IP INFORMATION"

    FeatureItemView { title: "Public IP Address"; description: "Your external IP address" }
    FeatureItemView { title: "Location Details"; description: "City, state, and country" }
    FeatureItemView { title: "ISP Information"; description: "Internet service provider" }
    FeatureItemView { title: "IP Type"; description: "IPv4 or IPv6 address" }
}
