import VendrakeTessaly.checks
import VendrakeTessaly.components

OutsideServicePage {
    objectName: "getVirusTotalView"
    navigationTitle: "VirusTotal"
    headerIcon: "globe"
    headerTitle: "VirusTotal"
    headerSubtitle: "Visit VirusTotal website"
    description: "VirusTotal is a free online service that analyzes suspicious files and URLs to detect types of malware and other anomalies."
    linkSymbol: "globe"
    linkLabel: "Visit " + OutsideServiceLinks.virusTotalHost
    linkColor: AppPalette.accentBlue
    linkTarget: OutsideServiceLinks.virusTotal
    cardTitle: "FEATURES"

    FeatureItemView { title: "File Scanning"; description: "Upload and scan files" }
    FeatureItemView { title: "URL Scanning"; description: "Check website safety" }
    FeatureItemView { title: "Hash Lookup"; description: "Search file hashes" }
    FeatureItemView { title: "API Access"; description: "Integrate with your apps" }
}
