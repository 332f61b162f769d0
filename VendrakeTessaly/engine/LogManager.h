#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// The app's in-memory log of notable events. Any thread may call log(); the entry is made on
// the caller's thread and added to both lists on the main thread, in call order. Nothing is
// written to a file and nothing trims the lists. The app makes one, on the main thread.
class LogManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<LogManager::LogEntry> logs READ logs NOTIFY logsChanged)
    Q_PROPERTY(QList<LogManager::LogEntry> currentScanLogs READ currentScanLogs NOTIFY currentScanLogsChanged)

public:
    enum class LogType { info, warning, error, success, scan };
    Q_ENUM(LogType)

    struct LogEntry {
        QString id;
        QDateTime timestamp;
        QString message;
        LogType type = LogType::info;
        QString icon;
    };

    static QString iconFor(LogType type);

    explicit LogManager(QObject* parent = nullptr);

    QList<LogEntry> logs() const { return m_logs; }
    QList<LogEntry> currentScanLogs() const { return m_currentScanLogs; }

    Q_INVOKABLE void log(const QString& message, LogManager::LogType type);

signals:
    void logsChanged();
    void currentScanLogsChanged();

private:
    QList<LogEntry> m_logs;
    QList<LogEntry> m_currentScanLogs;
};
