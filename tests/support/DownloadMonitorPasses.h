#pragma once

#include "platform/Console.h"
#include "platform/SettingsStore.h"
#include "protection/model/DownloadMonitorViewModel.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// What the downloads monitor's tests share: its settings, the line that starts a pass, the
// Downloads folder of a test's own, and the waits for a pass.

inline const QString downloadPassStarting = QStringLiteral("🔍 [DownloadMonitor] Starting Downloads folder scan...");

// What the monitor keeps between runs; a test starts without it.
inline void removeDownloadMonitorSettings()
{
    for (const char* key : {"downloadMonitorEnabled", "downloadMonitorFilesScanned", "downloadMonitorThreatsBlocked",
                            "downloadMonitorLastCheck"})
        SettingsStore::remove(QString::fromLatin1(key));
}

// The Downloads folder below root, or the file name in it.
inline QString downloadsIn(const QTemporaryDir& root, const QString& name = QString())
{
    return root.filePath(QStringLiteral("Downloads")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
}

// Runs the passes that begin() starts up to the application of their outcomes.
inline void finishPasses(DownloadMonitorViewModel& monitor, const std::function<void()>& begin, int passes = 1)
{
    QSignalSpy finished(&monitor, &DownloadMonitorViewModel::passFinished);
    begin();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), passes, 60000);
}

// Until the running pass reads into the file name.
inline bool waitForReadOf(const ConsoleCapture& console, const QString& name)
{
    return QTest::qWaitFor(
        [&] { return console.contains(QStringLiteral("🔬 [AdvancedAnalyzer] Starting comprehensive threat analysis: ") + name); },
        30000);
}
