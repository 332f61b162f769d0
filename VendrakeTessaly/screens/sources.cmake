set(SCREENS_SOURCES
    screens/AppPalette.cpp screens/AppPalette.h
    screens/components/AppFont.cpp screens/components/AppFont.h
    screens/components/SymbolImages.cpp screens/components/SymbolImages.h
)
set(SCREENS_QML
    screens/components/AppAlert.qml
    screens/components/AppScreen.qml
    screens/components/Sheet.qml
    screens/components/Symbol.qml
    screens/components/ToolbarButton.qml
)
set(SCREENS_RESOURCES)
