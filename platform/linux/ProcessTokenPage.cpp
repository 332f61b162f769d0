// The token page in a process of its own: the program vendrake-tokenpage (platform/webengine)
// runs the browser engine for one page and ends when the page is released, so the engine's
// memory and processes last as long as a sign-in's security check and no longer.
#include "platform/TokenPage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A message is a token of a few hundred bytes or an error text; a longer line is not one.
constexpr qsizetype maxLineBytes = 64 * 1024;
// How long a released page may take to end by itself before it is killed.
constexpr int endGraceMs = 2000;

const QLatin1String helperName("vendrake-tokenpage");

class ProcessTokenPage final : public TokenPage {
public:
    explicit ProcessTokenPage(QString helperPath)
        : m_helperPath(std::move(helperPath))
    {
    }

    ~ProcessTokenPage() override
    {
        if (!m_process)
            return;
        m_process->disconnect(this);
        if (m_process->state() == QProcess::NotRunning) {
            delete m_process;
            return;
        }
        // Closing its input ends the program, which lets the engine shut down its own processes;
        // one that does not end in time is killed. Either way without waiting here: the page is
        // released on the main thread. What is still running when the app quits goes with it.
        QProcess* process = m_process;
        process->setParent(QCoreApplication::instance());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QTimer::singleShot(endGraceMs, process, [process] { process->kill(); });
        process->closeWriteChannel();
    }

    void load(const QString& html, const QUrl& baseURL) override
    {
        if (m_process)
            return; // a page is loaded once
        m_process = new QProcess;
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Should the app end without releasing the page (a crash, a kill), the engine ends too.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { readMessages(); });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                fail(QStringLiteral("the security check's browser engine did not start: ") + m_process->errorString());
        });
        connect(m_process, &QProcess::finished, this, [this](int status, QProcess::ExitStatus how) {
            readMessages();
            fail(how == QProcess::CrashExit ? QStringLiteral("the security check's browser engine crashed")
                                            : QStringLiteral("the security check's browser engine ended (status %1)").arg(status));
        });
        m_process->start(m_helperPath, {}, QIODevice::ReadWrite | QIODevice::Unbuffered);
        const QJsonObject request{{QStringLiteral("html"), html},
                                  {QStringLiteral("baseURL"), baseURL.isValid() ? baseURL.toString(QUrl::FullyEncoded) : QString()}};
        m_process->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    }

private:
    void readMessages()
    {
        m_line += m_process->readAllStandardOutput();
        qsizetype start = 0;
        for (qsizetype end; (end = m_line.indexOf('\n', start)) >= 0; start = end + 1) {
            if (m_skippingLine) {
                m_skippingLine = false;
                continue;
            }
            const QJsonObject line = QJsonDocument::fromJson(m_line.sliced(start, end - start)).object();
            if (line.contains(QLatin1String("message")))
                emit messagePosted(line.value(QLatin1String("message")).toVariant());
        }
        m_line.remove(0, start);
        if (m_line.size() > maxLineBytes) {
            m_line.clear();
            m_skippingLine = true;
        }
    }

    // Once, and only for an engine that ended before its page was released.
    void fail(const QString& why)
    {
        if (m_failed)
            return;
        m_failed = true;
        emit messagePosted(QStringLiteral("ERROR:") + why);
    }

    QString m_helperPath;
    QProcess* m_process = nullptr;
    QByteArray m_line;
    bool m_skippingLine = false;
    bool m_failed = false;
};

// Stands in for a page where the browser engine cannot run.
class RefusedTokenPage final : public TokenPage {
public:
    explicit RefusedTokenPage(QString reason)
        : m_reason(std::move(reason))
    {
    }

    void load(const QString&, const QUrl&) override {}
    std::optional<QString> refusal() const override { return m_reason; }

private:
    QString m_reason;
};

// The engine's sandbox will not run for root and aborts instead; only the variable (or the
// matching command-line switch in its flags) lets it start without one. The program inherits
// both from the app.
std::optional<QString> sandboxRefusal()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return std::nullopt;
    return QStringLiteral("The security check cannot run as root. Start the app as a regular user, "
                          "or set QTWEBENGINE_DISABLE_SANDBOX=1 for it (./run does).");
}

} // namespace

std::unique_ptr<TokenPage> TokenPage::create(const QString& helperPath)
{
    if (std::optional<QString> reason = sandboxRefusal())
        return std::make_unique<RefusedTokenPage>(std::move(*reason));
    if (!QFileInfo(helperPath).isExecutable())
        return std::make_unique<RefusedTokenPage>(
            QStringLiteral("The security check's program %1 is missing; reinstall the app.").arg(helperName));
    return std::make_unique<ProcessTokenPage>(helperPath);
}

QString TokenPage::installedHelperPath()
{
    const QString appFolder = QCoreApplication::applicationDirPath();
    const QString installed = appFolder + QLatin1String("/../libexec/vendrake/") + helperName;
    if (QFileInfo(installed).isExecutable())
        return QFileInfo(installed).canonicalFilePath();
    return appFolder + QLatin1Char('/') + helperName;
}
