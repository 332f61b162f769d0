import VendrakeTessaly.checks
import VendrakeTessaly.components

// Four fixed sample entries: the page queries no database.
OutsideServicePage {
    objectName: "cveDatabaseView"
    navigationTitle: "CVE Database"
    headerIcon: "exclamationmark.triangle.fill"
    headerTitle: "CVE Database"
    headerSubtitle: "Search vulnerabilities"
    description: "Search for known vulnerabilities and security issues in software and hardware."
    linkSymbol: "magnifyingglass"
    linkLabel: "Visit CVE Database"
    linkColor: AppPalette.warningAmber
    linkTarget: OutsideServiceLinks.cveList
    cardTitle: "RECENT CVE ENTRIES"

    CVEItemView { cveId: "CVE-2024-1234"; severity: "CRITICAL"; description: "Remote Code Execution" }
    CVEItemView { cveId: "CVE-2024-5678"; severity: "HIGH"; description: "SQL Injection Vulnerability" }
    CVEItemView { cveId: "CVE-2024-9012"; severity: "MEDIUM"; description: "Cross-Site Scripting" }
    CVEItemView { cveId: "CVE-2024-3456"; severity: "LOW"; description: "Information Disclosure" }
}
