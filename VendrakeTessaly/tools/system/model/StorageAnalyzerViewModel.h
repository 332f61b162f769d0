#pragma once

#include "platform/ListModel.h"
#include "tools/system/model/SystemTone.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <algorithm>
#include <functional>

// One category of the used space.
struct StorageCategory {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString category MEMBER category)
    Q_PROPERTY(qint64 sizeBytes MEMBER sizeBytes)
    Q_PROPERTY(int percentage MEMBER percentage)
    Q_PROPERTY(double barShare READ barShare)
    Q_PROPERTY(SystemTone::Tone tone MEMBER tone)

public:
    QUuid id;
    QString category;
    qint64 sizeBytes = 0;
    int percentage = 0;
    SystemTone::Tone tone = SystemTone::accentBlue;

    // The share of its bar, 0 to 1: a bar never runs past its track, whatever the figures say.
    double barShare() const { return std::clamp(percentage, 0, 100) / 100.0; }
};

// What the analyser measures, read on the thread pool.
struct StorageReading {
    bool ok = false;
    QString errorString;
    qint64 total = 0;
    qint64 available = 0;
    qint64 userData = 0;
    qint64 applications = 0;
};

// The storage analyser: the home volume's capacity, and its used space split into the home
// folder, the installed packages and the rest, largest first. Main thread only.
class StorageAnalyzerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* storageCategories READ storageCategoriesModel CONSTANT)
    Q_PROPERTY(QString totalStorage READ totalStorage NOTIFY resultChanged)
    Q_PROPERTY(QString usedStorage READ usedStorage NOTIFY resultChanged)
    Q_PROPERTY(QString availableStorage READ availableStorage NOTIFY resultChanged)
    Q_PROPERTY(int usagePercentage READ usagePercentage NOTIFY resultChanged)
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    using Measure = std::function<StorageReading()>;

    // measure runs on the thread pool.
    explicit StorageAnalyzerViewModel(Measure measure, QObject* parent = nullptr);

    const QList<StorageCategory>& storageCategories() const { return m_categories.rows(); }
    GadgetListModel* storageCategoriesModel() { return &m_categories; }
    QString totalStorage() const { return m_totalStorage; }
    QString usedStorage() const { return m_usedStorage; }
    QString availableStorage() const { return m_availableStorage; }
    int usagePercentage() const { return m_usagePercentage; }
    bool isAnalyzing() const { return m_analyzing; }
    QString errorMessage() const { return m_errorMessage; }

    // size ÷ total × 100 truncated (0 with no total): the division first, so 29 of 100 is 28.
    static int percentageOf(qint64 size, qint64 total);
    // The categories of a reading, largest first.
    static QList<StorageCategory> categoriesOf(const StorageReading& reading);
    // The home folder's volume, the home folder without hidden entries, and the installed
    // packages when they are on the same volume.
    static StorageReading measureThisUser();

public slots:
    void analyzeStorage();

signals:
    void resultChanged();
    void isAnalyzingChanged();
    void errorMessageChanged();

private:
    void publish(const StorageReading& reading);
    void setAnalyzing(bool analyzing);
    void setErrorMessage(const QString& message);

    Measure m_measure;
    ListModel<StorageCategory> m_categories;
    QString m_totalStorage;
    QString m_usedStorage;
    QString m_availableStorage;
    int m_usagePercentage = 0;
    bool m_analyzing = false;
    QString m_errorMessage;
};
