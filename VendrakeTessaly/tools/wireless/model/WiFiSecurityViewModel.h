#pragma once

#include "tools/wireless/model/WirelessRecords.h"

#include <QObject>

#include <memory>

// Rates the Wi-Fi network the machine is joined to: six checks (encryption, signal, name, band,
// VPN, DNS), each a coloured row worth some points, summed into a score of at most 90 and a
// level word. Linux has no location gate, so every analysis may read the network.
// Main thread only; the analysis runs in the background and lands in one step.
class WiFiSecurityViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* securityChecks READ securityChecksModel CONSTANT)
    Q_PROPERTY(bool isAnalyzing READ isAnalyzing NOTIFY isAnalyzingChanged)
    // Empty while there is no error.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(int overallSecurityScore READ overallSecurityScore NOTIFY overallSecurityScoreChanged)
    Q_PROPERTY(QString securityLevel READ securityLevel NOTIFY securityLevelChanged)

public:
    struct Analysis {
        QList<SecurityCheck> checks;
        int score = 0;
    };

    explicit WiFiSecurityViewModel(std::shared_ptr<WifiInterface> wifi, QObject* parent = nullptr);

    const QList<SecurityCheck>& securityChecks() const { return m_securityChecks.rows(); }
    GadgetListModel* securityChecksModel() { return &m_securityChecks; }
    bool isAnalyzing() const { return m_isAnalyzing; }
    QString errorMessage() const { return m_errorMessage; }
    int overallSecurityScore() const { return m_overallSecurityScore; }
    QString securityLevel() const { return m_securityLevel; }

    // The rows and score for the joined network, in table order.
    static Analysis analyse(const WifiLink& link, bool vpnActive);
    static QString securityLevelFor(int score);
    static bool isDefaultRouterName(const QString& name);

public slots:
    // Runs even while an analysis is under way: both publish, the last one's result stays.
    void analyzeSecurity();

signals:
    void isAnalyzingChanged();
    void errorMessageChanged();
    void overallSecurityScoreChanged();
    void securityLevelChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit WiFiSecurityViewModel(QObject* parent) : QObject(parent) {}
    void attach(std::shared_ptr<WifiInterface> wifi) { m_wifi = std::move(wifi); }

private:
    void finish(const std::optional<Analysis>& analysis, const QString& error);

    std::shared_ptr<WifiInterface> m_wifi;
    ListModel<SecurityCheck> m_securityChecks;
    bool m_isAnalyzing = false;
    QString m_errorMessage;
    int m_overallSecurityScore = 0;
    QString m_securityLevel = QStringLiteral("Unknown");
};
