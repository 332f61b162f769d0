#pragma once

#include "engine/ScheduledScanManager.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class RemediationTriggerManager;
struct ScanResultData;
struct UnreadFiles;

// The scheduled-scan settings screen's own work. The settings themselves belong to the app's
// ScheduledScanManager: the screen's controls write straight through to it (each write is
// stored and acts at once, nothing waits for a save); this model adds what the screen shows of
// them (the status line, the preview texts, whether the day is asked) and "RUN SCAN NOW".
//
// A manual scan runs the full scan on the background pool, so the window keeps drawing. Its
// completion always records the time (in the manager and under "lastScheduledScanDate") and
// hands the findings over, also when the screen has been closed meanwhile; only the alert
// belongs to the screen. While a scan of this screen runs, "RUN SCAN NOW" starts nothing.
class ScheduledScanConfigViewModel : public QObject {
    Q_OBJECT
    // The manager's settings, read from it and written through to it.
    Q_PROPERTY(bool isScheduledScanEnabled READ isScheduledScanEnabled WRITE setScheduledScanEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString scanFrequency READ scanFrequency WRITE setScanFrequency NOTIFY settingsChanged)
    Q_PROPERTY(QString selectedDay READ selectedDay WRITE setSelectedDay NOTIFY settingsChanged)
    Q_PROPERTY(QStringList frequencies READ frequencies CONSTANT)
    Q_PROPERTY(QStringList daysOfWeek READ daysOfWeek CONSTANT)
    // Where the selected day stands in daysOfWeek; -1 for a stored name that is not there.
    Q_PROPERTY(int selectedDayIndex READ selectedDayIndex NOTIFY settingsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY settingsChanged)
    Q_PROPERTY(bool showsDay READ showsDay NOTIFY settingsChanged)
    Q_PROPERTY(QString scanTimeText READ scanTimeText NOTIFY settingsChanged)
    // The hour (0-23) and minute of the scan time, as the time picker edits them.
    Q_PROPERTY(int scanHour READ scanHour WRITE setScanHour NOTIFY settingsChanged)
    Q_PROPERTY(int scanMinute READ scanMinute WRITE setScanMinute NOTIFY settingsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool showSuccessAlert READ showSuccessAlert WRITE setShowSuccessAlert NOTIFY showSuccessAlertChanged)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY successMessageChanged)

public:
    // Both managers outlive every scan this model starts.
    ScheduledScanConfigViewModel(ScheduledScanManager& scanManager, RemediationTriggerManager& remediation,
                                 QObject* parent = nullptr);

    ScheduledScanManager* scanManager() const { return m_scanManager; }
    bool isScheduledScanEnabled() const { return m_scanManager->isScheduledScanEnabled(); }
    void setScheduledScanEnabled(bool enabled) { m_scanManager->setScheduledScanEnabled(enabled); }
    QString scanFrequency() const { return m_scanManager->scanFrequency(); }
    void setScanFrequency(const QString& frequency) { m_scanManager->setScanFrequency(frequency); }
    QString selectedDay() const { return m_scanManager->selectedDay(); }
    void setSelectedDay(const QString& day) { m_scanManager->setSelectedDay(day); }
    static QStringList frequencies();
    static QStringList daysOfWeek();

    int selectedDayIndex() const { return int(daysOfWeek().indexOf(selectedDay())); }
    QString statusText() const;
    bool showsDay() const;
    QString scanTimeText() const;
    int scanHour() const;
    int scanMinute() const;
    // Writing the hour or minute it already has writes nothing (the picker reports its first
    // position too).
    void setScanHour(int hour);
    void setScanMinute(int minute);

    bool isScanning() const { return m_isScanning; }
    bool showSuccessAlert() const { return m_showSuccessAlert; }
    void setShowSuccessAlert(bool show);
    QString successMessage() const { return m_successMessage; }

    // "h:mm AP" in the user's locale: 14:05 reads "2:05 PM" in English.
    static QString timeText(const QDateTime& time);
    // The alert's text for a finished manual scan that found this many infected files and could
    // not read these files whole; such a scan is never called clean.
    static QString completionMessage(qint64 infectedFiles, const UnreadFiles& unread);

public slots:
    void runScanNow();

signals:
    void settingsChanged();
    void isScanningChanged();
    void showSuccessAlertChanged();
    void successMessageChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit ScheduledScanConfigViewModel(QObject* parent);
    void attach(ScheduledScanManager& scanManager, RemediationTriggerManager& remediation);

private:
    void setScanClock(int hour, int minute);
    void showCompletion(qint64 infectedFiles, const UnreadFiles& unread);
    void setScanning(bool scanning);

    ScheduledScanManager* m_scanManager = nullptr;
    RemediationTriggerManager* m_remediation = nullptr;
    bool m_isScanning = false;
    bool m_showSuccessAlert = false;
    QString m_successMessage;
};
