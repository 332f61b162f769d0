#pragma once

#include "platform/ListModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// One entry of the app's log.
struct LogEntry {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QDateTime timestamp MEMBER timestamp)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(LogEntry::LogType type MEMBER type)
    Q_PROPERTY(QString icon MEMBER icon)

public:
    enum class LogType { info, warning, error, success, scan };
    Q_ENUM(LogType)

    QString id;
    QDateTime timestamp;
    QString message;
    LogType type = LogType::info;
    QString icon;
};

// The app's in-memory log of notable events. Any thread may call log(); the entry is made on
// the caller's thread and appended to both lists on the main thread, in call order. Nothing is
// written to a file and nothing trims the lists. The app makes one, on the main thread.
class LogManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* logs READ logsModel CONSTANT)
    Q_PROPERTY(GadgetListModel* currentScanLogs READ currentScanLogsModel CONSTANT)

public:
    // The entry is declared outside the class: moc reads no gadget nested in one.
    using LogEntry = ::LogEntry;
    using LogType = LogEntry::LogType;

    static QString iconFor(LogType type);

    explicit LogManager(QObject* parent = nullptr);

    const QList<LogEntry>& logs() const { return m_logs.rows(); }
    const QList<LogEntry>& currentScanLogs() const { return m_currentScanLogs.rows(); }
    GadgetListModel* logsModel() { return &m_logs; }
    GadgetListModel* currentScanLogsModel() { return &m_currentScanLogs; }

    Q_INVOKABLE void log(const QString& message, LogManager::LogType type);

private:
    ListModel<LogEntry> m_logs;
    ListModel<LogEntry> m_currentScanLogs;
};
