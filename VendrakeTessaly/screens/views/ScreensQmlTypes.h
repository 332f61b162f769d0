#pragma once

#include "screens/model/AccountViewModel.h"
#include "screens/model/DashboardViewModel.h"
#include "screens/model/FileScannerViewModel.h"
#include "screens/model/FullSystemScanViewModel.h"
#include "screens/model/RemediationCenterViewModel.h"
#include "screens/model/RemediationThreatList.h"
#include "screens/model/ScheduledScanConfigViewModel.h"
#include "screens/model/LoginViewModel.h"

#include <QColor>
#include <QQmlParserStatus>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The models of the dashboard, the account, scan and remediation screens as their screens make
// them: each screen declares its own, which takes its services from the engine that made it; and
// the login screen's, which the root view makes. The models know nothing of QML.

class AccountQml : public AccountViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(AccountViewModel)

public:
    explicit AccountQml(QObject* parent = nullptr) : AccountViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

// The first dashboard of a run makes the app's keyword client, which starts the list's download.
class DashboardQml : public DashboardViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(DashboardViewModel)

public:
    explicit DashboardQml(QObject* parent = nullptr) : DashboardViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class FileScannerQml : public FileScannerViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(FileScannerViewModel)

public:
    explicit FileScannerQml(QObject* parent = nullptr) : FileScannerViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

class FullSystemScanQml : public FullSystemScanViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(FullSystemScanViewModel)

public:
    explicit FullSystemScanQml(QObject* parent = nullptr) : FullSystemScanViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};

// The login screen's model as the root view makes it, with the status line's colour in the
// palette's.
class LoginQml : public LoginViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(LoginViewModel)
    QML_UNCREATABLE("The content view makes the login screen's model.")
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY errorMessageChanged)

public:
    using LoginViewModel::LoginViewModel;
    QColor statusColor() const;
};

// The badge and outline colour of a severity word, compared exactly.
QColor threatSeverityColor(const QString& severity);

// Its rows are loaded when the screen is complete, and drawn in the palette's severity colours.
class RemediationCenterQml : public RemediationCenterViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(RemediationCenterViewModel)

public:
    explicit RemediationCenterQml(QObject* parent = nullptr);
    void classBegin() override;
    void componentComplete() override { loadThreats(); }
};

struct RemediationThreatForeign {
    Q_GADGET
    QML_FOREIGN(RemediationThreat)
    QML_VALUE_TYPE(remediationThreat)
};

struct RemediationThreatListForeign {
    Q_GADGET
    QML_FOREIGN(RemediationThreatList)
    QML_ANONYMOUS
};

struct WhitelistViewModelForeign {
    Q_GADGET
    QML_FOREIGN(WhitelistViewModel)
    QML_NAMED_ELEMENT(WhitelistViewModel)
};

// The first look-up of the scheduled-scan manager makes it (it reads the stored settings and
// asks for notification permission).
class ScheduledScanConfigQml : public ScheduledScanConfigViewModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ScheduledScanConfigViewModel)

public:
    explicit ScheduledScanConfigQml(QObject* parent = nullptr) : ScheduledScanConfigViewModel(parent) {}
    void classBegin() override;
    void componentComplete() override {}
};
