/*
 * Runs a mock NetworkManager as a child process on the system bus, has a script set up its scenes,
 * and writes kernel tables into a temporary directory for a WifiInterface to use. The
 * constructor's steps depend on each other: start the service, wait for its bus name, then run the
 * script, and only then does the object count as ready. The tables need no running service, so the
 * two classes can be used apart.
 */
#include "NetworkManagerStandIn.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// The Debian interpreter: another python3 may come first on PATH without the D-Bus module.
const QString python = QStringLiteral("/usr/bin/python3");

bool runToEnd(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Errors appear in the test's output at once; standard output is held back and printed only on
    // failure.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // waitForFinished() is also false for a program that never started, so this covers that case
    // as well as a timeout, a crash and a non-zero exit code.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardOutput();
        return false;
    }
    return true;
}

void writeTable(const QString& path, const QByteArray& content)
{
    // Opening a file for writing does not create its directories.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qWarning() << "StandInKernelTables: could not write" << path;
}

} // namespace

NetworkManagerStandIn::NetworkManagerStandIn(const QStringList& scenes)
{
    // Without this address, bus calls would go to the machine's real system bus.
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
    // A started process may not own its bus name yet, and the script needs the service there. If
    // the name does not appear within 10 seconds, the script is not run.
    m_ready = runToEnd(QStringLiteral("gdbus"), {QStringLiteral("wait"), QStringLiteral("--system"), QStringLiteral("--timeout"),
                                                 QStringLiteral("10"), QStringLiteral("org.freedesktop.NetworkManager")})
        && runToEnd(python, QStringList{QStringLiteral(VENDRAKE_NM_STANDIN_SCRIPT)} + scenes);
}

NetworkManagerStandIn::~NetworkManagerStandIn()
{
    if (m_service.state() == QProcess::NotRunning)
        return;
    // Asks first and kills after 5 seconds; the last wait makes sure the process has ended before
    // its QProcess is destroyed.
    m_service.terminate();
    if (!m_service.waitForFinished(5000)) {
        m_service.kill();
        m_service.waitForFinished();
    }
}

int NetworkManagerStandIn::wifiDeviceCalls(const QString& method) const
{
    // python3-dbusmock keeps a log of the calls of each object: (time, arguments) a call.
    QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"),
                                                           QStringLiteral("/org/freedesktop/NetworkManager/Devices/wlan0"),
                                                           QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
    question.setArguments({method});
    const QDBusMessage reply = QDBusConnection::systemBus().call(question, QDBus::Block, 5000);
    // An error or a timeout gives -1, to keep it apart from 0, a method that was not called.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning() << "NetworkManagerStandIn: no call log:" << reply.errorMessage();
        return -1;
    }
    const QDBusArgument log = reply.arguments().first().value<QDBusArgument>();
    int count = 0;
    log.beginArray();
    while (!log.atEnd()) {
        quint64 time = 0;
        QVariantList arguments;
        log.beginStructure();
        // Both fields are read although only the entries are counted: reading is what moves the
        // argument on.
        log >> time >> arguments;
        log.endStructure();
        ++count;
    }
    log.endArray();
    return count;
}

StandInKernelTables::StandInKernelTables(int level)
{
    writeTable(m_dir.filePath(QStringLiteral("proc/net/wireless")),
               QStringLiteral(" wlan0: 0000   60.  %1.  -92.  0 0 0 0 0 0\n").arg(level).toLatin1());
    writeTable(m_dir.filePath(QStringLiteral("proc/net/route")), "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
    writeTable(m_dir.filePath(QStringLiteral("sys/class/net/wlan0/type")), "1\n");
}

std::shared_ptr<WifiInterface> StandInKernelTables::wifi() const
{
    // Both paths lie in m_dir, which is deleted with this object, so keep the object as long as
    // the interface is in use.
    return makeNetworkManagerWifi({m_dir.filePath(QStringLiteral("proc")), m_dir.filePath(QStringLiteral("sys"))});
}
