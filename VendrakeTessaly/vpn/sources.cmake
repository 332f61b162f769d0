set(VPN_SOURCES)
set(VPN_QML
    vpn/VPNView.qml
)
set(VPN_RESOURCES)
