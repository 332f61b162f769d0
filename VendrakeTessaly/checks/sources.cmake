set(CHECKS_SOURCES
    checks/URLScannerClient.cpp checks/URLScannerClient.h
    checks/VirusTotalKeyStore.cpp checks/VirusTotalKeyStore.h
)
set(CHECKS_QML
    checks/DeepfakeScanView.qml
    checks/ThirdPartyScannerView.qml
    checks/URLScannerView.qml
)
set(CHECKS_RESOURCES)
