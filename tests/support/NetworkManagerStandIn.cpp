#include "NetworkManagerStandIn.h"

#include <QtTest>

namespace {

// The Debian interpreter: another python3 may come first on PATH without the D-Bus module.
const QString python = QStringLiteral("/usr/bin/python3");

bool runToEnd(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardOutput();
        return false;
    }
    return true;
}

} // namespace

NetworkManagerStandIn::NetworkManagerStandIn(const QStringList& scenes)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS")) {
        qWarning("NetworkManagerStandIn: no private system bus; run the test through with-system-bus");
        return;
    }
    // The stand-in logs every call on standard output; nobody reads it.
    m_service.setStandardOutputFile(QProcess::nullDevice());
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                             QStringLiteral("networkmanager")});
    if (!m_service.waitForStarted())
        return;
    m_ready = runToEnd(QStringLiteral("gdbus"), {QStringLiteral("wait"), QStringLiteral("--system"), QStringLiteral("--timeout"),
                                                 QStringLiteral("10"), QStringLiteral("org.freedesktop.NetworkManager")})
        && runToEnd(python, QStringList{QStringLiteral(VENDRAKE_NM_STANDIN_SCRIPT)} + scenes);
}

NetworkManagerStandIn::~NetworkManagerStandIn()
{
    if (m_service.state() == QProcess::NotRunning)
        return;
    m_service.terminate();
    if (!m_service.waitForFinished(5000)) {
        m_service.kill();
        m_service.waitForFinished();
    }
}
