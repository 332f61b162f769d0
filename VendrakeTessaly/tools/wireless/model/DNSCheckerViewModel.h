#pragma once

#include "platform/ListModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class HostResolver;

// One row of the server list.
struct DNSServerInfo {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString ipAddress MEMBER ipAddress CONSTANT)
    Q_PROPERTY(QString providerName MEMBER providerName CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)

public:
    QString id;
    QString ipAddress;
    QString providerName;
    QString status;
};

// How one name resolved, and how long it took.
struct DNSResolutionResult {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString domain MEMBER domain CONSTANT)
    Q_PROPERTY(QString resolvedIP MEMBER resolvedIP CONSTANT)
    Q_PROPERTY(double duration MEMBER duration CONSTANT)
    Q_PROPERTY(bool isSuccess MEMBER isSuccess CONSTANT)
    Q_PROPERTY(QString failureReason MEMBER failureReason CONSTANT)
    Q_PROPERTY(QString durationText READ durationText CONSTANT)
    Q_PROPERTY(bool isFast READ isFast CONSTANT)

public:
    QString id;
    QString domain;
    QString resolvedIP; // "Failed" when the name gave no address
    double duration = 0; // milliseconds, also for a failure
    bool isSuccess = false;
    // Why the name gave no address: the resolver's words, or that it did not answer in time.
    QString failureReason;

    // "12 ms": whole milliseconds.
    QString durationText() const;
    // Below 50 ms, by the unrounded time: shown as good, else as a warning.
    bool isFast() const { return duration < 50; }
};

// Resolves the test names one after another through the system resolver and times each, below
// a fixed row for the system's own configuration (nothing asks which servers it uses). Each name
// has its own time: a resolver that has not answered by then gives up on it, and the name reads
// "Failed". A second check may start while one runs: it clears both lists, both append, and the
// busy flag falls when the first ends. Main thread only.
class DNSCheckerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* dnsServers READ dnsServersModel CONSTANT)
    Q_PROPERTY(GadgetListModel* resolutionResults READ resolutionResultsModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    // resolutionTimeoutMs: how long one name may take.
    DNSCheckerViewModel(std::unique_ptr<HostResolver> resolver, QStringList testNames, int resolutionTimeoutMs = 5000,
        QObject* parent = nullptr);
    ~DNSCheckerViewModel() override;

    const QList<DNSServerInfo>& dnsServers() const { return m_dnsServers.rows(); }
    const QList<DNSResolutionResult>& resolutionResults() const { return m_resolutionResults.rows(); }
    GadgetListModel* dnsServersModel() { return &m_dnsServers; }
    GadgetListModel* resolutionResultsModel() { return &m_resolutionResults; }
    bool isScanning() const { return m_isScanning; }
    QString errorMessage() const { return QString(); }

    Q_INVOKABLE void runDNSCheck();

signals:
    void isScanningChanged();
    void errorMessageChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit DNSCheckerViewModel(QObject* parent);
    void attach(std::unique_ptr<HostResolver> resolver, QStringList testNames);

private:
    void resolveFrom(qsizetype index);
    void setScanning(bool scanning);

    std::unique_ptr<HostResolver> m_resolver;
    QStringList m_testNames;
    int m_resolutionTimeoutMs;
    ListModel<DNSServerInfo> m_dnsServers;
    ListModel<DNSResolutionResult> m_resolutionResults;
    bool m_isScanning = false;
};
