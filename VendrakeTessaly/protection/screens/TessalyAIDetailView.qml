import QtQuick
import VendrakeTessaly.protection
import VendrakeTessaly.components

// The AI shield's sheet: fixed texts and the shield's switch. The switch is the overview's own
// state, handed in and handed back through `toggled`: nothing in the app reads it.
ShieldScreen {
    id: screen

    property bool isEnabled: true
    signal toggled(bool on)

    objectName: "tessalyAIDetailView"
    title: "Tessaly AI"
    status: "Advanced threat intelligence"
    emblemName: "brain.fill"
    accent: AppPalette.accentBlue

    DescriptionCard {
        text: "Tessaly AI uses advanced machine learning and behavioral analysis to detect sophisticated malware threats. It analyzes suspicious files, processes, and network activity in real-time using AI threat intelligence models trained on millions of threat samples."
    }

    FeatureCard {
        title: "KEY FEATURES"
        features: [
            { icon: "waveform.circle.fill", title: "Real-time Detection", description: "Continuous monitoring for emerging threats" },
            { icon: "cpu.fill", title: "ML-Powered Analysis", description: "Advanced machine learning models" },
            { icon: "chart.bar.fill", title: "Behavioral Heuristics", description: "Detects unknown malware patterns" },
            { icon: "cloud.fill", title: "Cloud Intelligence", description: "Access to global threat database" }
        ]
    }

    ShieldSwitchSection {
        sectionTitle: "STATUS"
        title: "Enable Tessaly AI"
        caption: screen.isEnabled ? "Shield is active for malware scans" : "Shield is disabled"
        tint: AppPalette.accentBlue
        checked: screen.isEnabled
        onToggled: on => screen.toggled(on)
    }
}
