set(CHECKS_SOURCES)
set(CHECKS_QML
    checks/DeepfakeScanView.qml
    checks/ThirdPartyScannerView.qml
    checks/URLScannerView.qml
)
set(CHECKS_RESOURCES)
