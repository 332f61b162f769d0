include(${CMAKE_CURRENT_LIST_DIR}/detection.cmake)
list(TRANSFORM DETECTION_FILES PREPEND engine/ OUTPUT_VARIABLE _detection_sources)
vendrake_heuristic_table(_heuristic_table)

set(ENGINE_SOURCES
    engine/Item.h
    engine/LogManager.cpp engine/LogManager.h
    engine/MLThreatDetectionFramework.h
    engine/RemediationTriggerSystem.cpp engine/RemediationTriggerSystem.h
    engine/ScanEngine.cpp engine/ScanEngine.h
    engine/ScanRecords.cpp engine/ScanRecords.h
    engine/ScanReport.cpp engine/ScanReport.h
    engine/Scanresultsdatabase.cpp engine/Scanresultsdatabase.h
    engine/ScheduledScanManager.cpp engine/ScheduledScanManager.h
    engine/VirusTotalService.cpp engine/VirusTotalService.h
    ${_detection_sources}
    ${_heuristic_table}
)
set(ENGINE_QML)
set(ENGINE_RESOURCES)
