set(WIRELESS_TOOLS_SOURCES)
set(WIRELESS_TOOLS_QML
    tools/wireless/WirelessScansView.qml
)
set(WIRELESS_TOOLS_RESOURCES)
