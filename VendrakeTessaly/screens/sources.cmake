set(SCREENS_SOURCES
    screens/AccountViewModel.cpp screens/AccountViewModel.h
    screens/AppPalette.cpp screens/AppPalette.h
    screens/DashboardViewModel.cpp screens/DashboardViewModel.h
    screens/HelpTargets.cpp screens/HelpTargets.h
    screens/BackendRequest.cpp screens/BackendRequest.h
    screens/LoginViewModel.cpp screens/LoginViewModel.h
    screens/RecaptchaService.cpp screens/RecaptchaService.h
    screens/components/AppFont.cpp screens/components/AppFont.h
    screens/components/SymbolImages.cpp screens/components/SymbolImages.h
)
set(SCREENS_QML
    screens/AccountView.qml
    screens/DashboardView.qml
    screens/FileScannerView.qml
    screens/FullSystemScanView.qml
    screens/HelpView.qml
    screens/RemediationCenterView.qml
    screens/ScheduledScanConfigView.qml
    screens/ToolsView.qml
    screens/LoginScreen.qml
    screens/components/AppAlert.qml
    screens/components/AppScreen.qml
    screens/components/AppShadow.qml
    screens/components/DoneToolbarButton.qml
    screens/components/GradientBackground.qml
    screens/components/IconTitleCard.qml
    screens/components/PlaceholderScreen.qml
    screens/components/ScreenHeaderView.qml
    screens/components/Sheet.qml
    screens/components/Symbol.qml
    screens/components/ToolItemRow.qml
    screens/components/ToolbarButton.qml
)
set(SCREENS_RESOURCES
    resources/symbols/arrow.backward.circle.fill.svg
    resources/symbols/arrow.down.circle.fill.svg
    resources/symbols/arrow.up.right.svg
    resources/symbols/bandage.fill.svg
    resources/symbols/globe.asia.australia.fill.svg
    resources/symbols/globe.svg
    resources/symbols/info.circle.fill.svg
    resources/symbols/laptopcomputer.and.iphone.svg
    resources/symbols/link.circle.fill.svg
    resources/symbols/magnifyingglass.circle.fill.svg
    resources/symbols/questionmark.circle.fill.svg
)
