set(PROTECTION_SOURCES)
set(PROTECTION_QML
    protection/AdvancedRealtimeShieldsView.qml
    protection/DownloadsMonitorView.qml
)
set(PROTECTION_RESOURCES)
