#pragma once

#include "platform/LocalNetwork.h"
#include "tools/wireless/model/WirelessRecords.h"

#include <QObject>

#include <memory>

// The machine's address, mask, router, interface and how the address was assigned, as rows.
// Every failure ends in a row rather than a message. Main thread only; the reading runs in the
// background and lands in one step.
class RouterInfoViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* routerInfo READ routerInfoModel CONSTANT)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    // Cleared at every refresh, never set.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    explicit RouterInfoViewModel(std::shared_ptr<WifiInterface> wifi, SystemRoots roots = {}, QObject* parent = nullptr);

    const QList<RouterInfoItem>& routerInfo() const { return m_routerInfo.rows(); }
    GadgetListModel* routerInfoModel() { return &m_routerInfo; }
    bool isScanning() const { return m_isScanning; }
    QString errorMessage() const { return m_errorMessage; }

    // Three to five rows: the address or "Not Connected", the mask, the router (or the usual
    // ".1" of the address's network), the interface and the assignment.
    static QList<RouterInfoItem> buildRows(const LocalNetworkInfo& info, const InterfaceSetup& setup);

public slots:
    void refreshRouterInfo();

signals:
    void isScanningChanged();
    void errorMessageChanged();

protected:
    // For the screen's QML adapter, which QML makes before the engine's services can be known:
    // it attaches them in classBegin(), before QML reads or sets anything of the model.
    explicit RouterInfoViewModel(QObject* parent) : QObject(parent) {}
    void attach(std::shared_ptr<WifiInterface> wifi) { m_wifi = std::move(wifi); }

private:
    std::shared_ptr<WifiInterface> m_wifi;
    SystemRoots m_roots;
    ListModel<RouterInfoItem> m_routerInfo;
    bool m_isScanning = false;
    QString m_errorMessage;
};
