set(SYSTEM_TOOLS_SOURCES)
set(SYSTEM_TOOLS_QML
    tools/system/SystemToolsView.qml
)
set(SYSTEM_TOOLS_RESOURCES)
