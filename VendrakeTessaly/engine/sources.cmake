set(ENGINE_SOURCES
    engine/Item.h
    engine/LogManager.cpp engine/LogManager.h
    engine/MLThreatDetectionFramework.h
    engine/ScheduledScanManager.cpp engine/ScheduledScanManager.h
    engine/VirusTotalService.cpp engine/VirusTotalService.h
)
set(ENGINE_QML)
set(ENGINE_RESOURCES)
