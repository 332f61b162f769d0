/*
 * Builds each log entry on the calling thread and appends it to both lists on the main thread, so
 * only that thread changes them.
 */
#include "engine/LogManager.h"

#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/Uuid.h"

QString LogManager::iconFor(LogType type)
{
    switch (type) {
    case LogType::info:
        return QStringLiteral("ℹ️");
    case LogType::warning:
        return QStringLiteral("⚠️");
    case LogType::error:
        return QStringLiteral("❌");
    case LogType::success:
        return QStringLiteral("✅");
    case LogType::scan:
        return QStringLiteral("🔍");
    }
    Q_UNREACHABLE();
}

LogManager::LogManager(QObject* parent)
    : QObject(parent)
{
}

void LogManager::log(const QString& message, LogType type)
{
    // Id and time are taken before the hand-over, so the timestamp tells when log() was called,
    // not when the entry joined the lists.
    LogEntry entry{uuidText(), QDateTime::currentDateTime(), message, type, iconFor(type)};
    onMain(this, [this, entry = std::move(entry)] {
        m_logs.append(entry);
        m_currentScanLogs.append(entry);
        console(QStringLiteral("📋 [LogManager] ") + consoleName(entry.message));
    });
}
