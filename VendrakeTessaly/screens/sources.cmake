set(SCREENS_SOURCES
    screens/AppPalette.cpp screens/AppPalette.h
    screens/BackendRequest.cpp screens/BackendRequest.h
    screens/LoginViewModel.cpp screens/LoginViewModel.h
    screens/RecaptchaService.cpp screens/RecaptchaService.h
    screens/components/AppFont.cpp screens/components/AppFont.h
    screens/components/SymbolImages.cpp screens/components/SymbolImages.h
)
set(SCREENS_QML
    screens/LoginScreen.qml
    screens/components/AppAlert.qml
    screens/components/AppScreen.qml
    screens/components/Sheet.qml
    screens/components/Symbol.qml
    screens/components/ToolbarButton.qml
)
set(SCREENS_RESOURCES)
