set(CHECKS_SOURCES
    checks/VirusTotalKeyStore.cpp checks/VirusTotalKeyStore.h
)
set(CHECKS_QML)
set(CHECKS_RESOURCES)
