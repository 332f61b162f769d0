#pragma once

#include "vpn/model/VPNManager.h"

#include <QObject>
#include <QVariantList>

#include <memory>

// The VPN screen's decisions: the state's text, the server rows, and the consent
// the user gives once before the first connection ("vpnDataConsentGiven" and "vpnConsentDate"
// in the settings, written together on Accept and never removed). Each opening of the screen
// makes its own, and with it its own VPNManager, which goes when the screen goes. The settings
// switches are the screen's own and drive nothing, so they are not here. Main thread only.
class VPNViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(VPNManager* manager READ manager NOTIFY managerChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // "Connected to " and the selected server's name.
    Q_PROPERTY(QString connectedToText READ connectedToText NOTIFY serversChanged)
    // One map per offered server, in order: name, trailingText (its ping, or ""), isSelected,
    // isConnected (the selected server while connected).
    Q_PROPERTY(QVariantList servers READ servers NOTIFY serversChanged)
    Q_PROPERTY(bool showConsentAlert READ showConsentAlert WRITE setShowConsentAlert NOTIFY showConsentAlertChanged)
    Q_PROPERTY(QString consentMessage READ consentMessage CONSTANT)

public:
    static constexpr auto consentGivenKey = "vpnDataConsentGiven";
    static constexpr auto consentDateKey = "vpnConsentDate";

    // The source must outlive the model.
    explicit VPNViewModel(TimeSource& time, QObject* parent = nullptr);
    ~VPNViewModel() override;

    VPNManager* manager() const { return m_manager.get(); }
    QString statusText() const;
    QString connectedToText() const;
    QVariantList servers() const;
    bool showConsentAlert() const { return m_showConsentAlert; }
    void setShowConsentAlert(bool show);
    static QString consentMessage();

public slots:
    // The connect button: disconnects while connected; otherwise connects when the user has
    // consented, or asks for the consent first.
    void toggleConnection();
    // The alert's "Accept": stores the consent and its date, then connects. "Decline" only
    // closes the alert.
    void acceptConsent();
    // Picks a row's server, in every state; it neither connects nor reconnects.
    void selectServer(int index);

signals:
    void managerChanged();
    void statusChanged();
    void serversChanged();
    void showConsentAlertChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit VPNViewModel(QObject* parent);
    void attach(TimeSource& time);

private:

    TimeSource* m_time = nullptr;
    std::unique_ptr<VPNManager> m_manager;
    bool m_showConsentAlert = false;
};
