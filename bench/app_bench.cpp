// The app's start, sign-in and memory, the way a user meets them: the app's own window (Main.qml
// with the app's services, as main() builds them) on the platform the environment names
// (offscreen unless QT_QPA_PLATFORM says otherwise: QT_QPA_PLATFORM=xcb with DISPLAY set runs it
// under X), driven by a running event loop as the app's own, signed in against an account server
// of its own, then every sheet opened and closed, screen by screen.
//
// It brings its own session bus, unlocked keyring and home (tests/support/with-session-bus, which
// it starts itself under): the desktop's keyring would prompt, and the session the app keeps
// there is the user's.
//
// Prints the time from the process's start to the login screen's first frame, the time from
// "Sign In" to the dashboard, and the resident memory of the app with the processes it started
// (not the account server): its peak while signing in (the token page's browser processes
// included), after sign-in once the token page's program has ended, and after every screen has
// been opened and closed, with the app's own split into private, file and shared pages.
//
//   app_bench [--rounds N]    N: how many times the walk over every screen runs (default 1)
#include "ServerProcess.h"

#include "app/AppServices.h"
#include "platform/AppConfig.h"
#include "platform/TokenPage.h"
#include "screens/model/LoginViewModel.h"
#include "components/ScreenSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Seconds since the machine started, on the clock the kernel dates processes by.
double bootSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QList<QByteArray> statFields(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // After "pid (name) ": the name may hold spaces and parentheses; the last ")" ends it.
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// Seconds since this process started.
double secondsSinceStart()
{
    const QList<QByteArray> fields = statFields(QStringLiteral("self"));
    const double started = fields.value(19).toDouble() / double(::sysconf(_SC_CLK_TCK));
    return bootSeconds() - started;
}

// A resident figure of /proc/PID/status: "VmRSS:" in all, or its parts "RssAnon:" (the heap and
// other private memory), "RssFile:" (program, library and font pages) and "RssShmem:".
double residentMiB(const QString& pid, const char* field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QString command(const QString& pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
}

struct Memory {
    double app = 0;
    double helpers = 0;
    int helperCount = 0;
};

// This process and its descendants, the account server and what it started left out.
Memory memory()
{
    QHash<QString, QStringList> children;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.at(0).isDigit())
            children[QString::fromLatin1(statFields(pid).value(1))] << pid;
    }
    Memory memory;
    memory.app = residentMiB(QString::number(::getpid()));
    std::function<void(const QString&)> add = [&](const QString& parent) {
        for (const QString& child : children.value(parent)) {
            if (command(child) == QLatin1String("vendrake-server"))
                continue;
            memory.helpers += residentMiB(child);
            ++memory.helperCount;
            add(child);
        }
    };
    add(QString::number(::getpid()));
    return memory;
}

void printMemory(const char* when, const Memory& memory)
{
    std::printf("rss_%s: app %.1f MiB + %d helper processes %.1f MiB = %.1f MiB\n", when, memory.app, memory.helperCount,
                memory.helpers, memory.app + memory.helpers);
}

// Where the app's own resident memory is now: what a change in the figures above is made of.
void printAppMemoryKinds(const char* when)
{
    const QString self = QString::number(::getpid());
    std::printf("rss_app_%s: anon %.1f MiB, file %.1f MiB, shmem %.1f MiB\n", when, residentMiB(self, "RssAnon:"),
                residentMiB(self, "RssFile:"), residentMiB(self, "RssShmem:"));
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The whole process tree's memory, sampled on a thread of its own while it lives (the event loop
// may be busy just when the token page's processes are largest): the sample with the most.
class PeakSampler {
public:
    PeakSampler()
        : m_thread([this] {
            while (!m_done.load()) {
                const Memory now = memory();
                {
                    const std::lock_guard lock(m_mutex);
                    if (now.app + now.helpers > m_peak.app + m_peak.helpers)
                        m_peak = now;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    ~PeakSampler() { stop(); }

    Memory stop()
    {
        m_done.store(true);
        if (m_thread.joinable())
            m_thread.join();
        const std::lock_guard lock(m_mutex);
        return m_peak;
    }

private:
    std::atomic<bool> m_done{false};
    std::mutex m_mutex;
    Memory m_peak;
    std::thread m_thread;
};

// Runs the event loop until done() holds or the time is up. A loop of its own, not
// processEvents(): what the screens hand to deleteLater() is deleted only by a running loop.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

QObject* findNamed(QObject* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems())
            if (QObject* found = findNamed(child, name))
                return found;
    }
    for (QObject* child : root->children())
        if (QObject* found = findNamed(child, name))
            return found;
    return nullptr;
}

// The sheets below an object: objects with a "presented" flag, the nearest ones only (a sheet's
// own sheets are found in its screen once it is open).
void collectSheets(QObject* object, QList<QObject*>& sheets)
{
    const QList<QObject*> children = object->children();
    for (QObject* child : children) {
        if (child->property("presented").isValid())
            sheets << child;
        else
            collectSheets(child, sheets);
    }
}

QList<QObject*> sheetsBelow(QObject* root)
{
    QList<QObject*> sheets;
    collectSheets(root, sheets);
    return sheets;
}

// Opens the sheet, lets its screen come up and start what it starts, opens each sheet the
// screen holds the same way, and closes it again, until its window is gone. Counts the screens
// opened.
int openAndClose(QObject* sheet, int depth)
{
    sheet->setProperty("presented", true);
    const QPointer<QQuickWindow> window = sheet->property("window").value<QQuickWindow*>();
    if (!window)
        return 0;
    waitFor([&] { return window->isExposed(); }, 5000);
    settle(400);
    int opened = 1;
    if (auto* screen = sheet->property("screenItem").value<QObject*>(); screen && depth < 4) {
        for (QObject* inner : sheetsBelow(screen))
            opened += openAndClose(inner, depth + 1);
    }
    sheet->setProperty("presented", false);
    waitFor([&] { return window.isNull(); }, 5000);
    settle(150);
    return opened;
}

int fail(const char* message)
{
    std::fprintf(stderr, "app_bench: %s\n", message);
    return 1;
}

std::string ownProgram()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? size_t(length) : 0);
}

// The bench runs itself again under a session bus, keyring and runtime folder of its own (the
// tests' recipe), and there once more as a fresh process: its start figures then count from its
// own start, not from the bus's and the keyring's. Returns -1 in that fresh process, which
// measures; otherwise the exit code to end with.
int runUnderOwnSessionBus(char* argv[])
{
    std::string self = ownProgram();
    if (self.empty())
        return fail("cannot find its own program");
    std::vector<char*> arguments;
    if (qEnvironmentVariableIsEmpty("VENDRAKE_INSIDE_SESSION_BUS"))
        arguments.push_back(const_cast<char*>(VENDRAKE_WITH_SESSION_BUS));
    else if (qEnvironmentVariableIsEmpty("VENDRAKE_APP_BENCH_MEASURES"))
        ::setenv("VENDRAKE_APP_BENCH_MEASURES", "1", 1);
    else
        return -1;
    arguments.push_back(self.data());
    for (char** argument = argv + 1; *argument; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);

    if (arguments.front() != self.data()) {
        ::execv(arguments.front(), arguments.data());
        std::fprintf(stderr, "app_bench: cannot run %s: %s\n", arguments.front(), std::strerror(errno));
        return 1;
    }
    pid_t child = -1;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
        return fail("cannot start itself");
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const int exitCode = runUnderOwnSessionBus(argv); exitCode >= 0)
        return exitCode;

    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    }
    const QByteArray platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM");
    if (platform == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail("QT_QPA_PLATFORM=xcb needs DISPLAY (xvfb-run -a -s \"-screen 0 1280x1024x24\" app_bench)");
    qputenv("QT_QPA_PLATFORM", platform);
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    prepareScreenAttributes();
    QGuiApplication app(argc, argv);
    configureApplication(app);
    const int rounds = app.arguments().contains(QLatin1String("--rounds"))
        ? qMax(1, app.arguments().value(app.arguments().indexOf(QLatin1String("--rounds")) + 1).toInt())
        : 1;

    // The server's start and the account are not the app's: they happen before its clock runs
    // too, but they are taken off the start figure below.
    const double serverStarted = secondsSinceStart();
    std::unique_ptr<ServerProcess> server = startTestServer(home.filePath(QStringLiteral("server")));
    if (!server)
        return fail("the account server did not start");
    const QString email = QStringLiteral("bench@example.com");
    const QString password = QStringLiteral("bench password 1");
    if (!server->createAccount(email, password, true))
        return fail("the account could not be made");
    qputenv("VENDRAKE_SERVER_URL", server->baseURL().toUtf8());
    const double serverTime = secondsSinceStart() - serverStarted;

    // The token page's program of this build, where the app looks beside itself.
    std::printf("window_load_start: %.3f s\n", secondsSinceStart() - serverTime);
    AppServices services(AppConfig::fromEnvironment(), [] { return TokenPage::create(QStringLiteral(VENDRAKE_TOKENPAGE_PROGRAM)); });
    QQmlApplicationEngine engine;
    prepareEngine(engine);
    services.provideTo(engine);
    engine.load(QUrl(QStringLiteral("qrc:/VendrakeTessaly/app/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return fail("the app's window did not load");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());

    // The login screen's first frame: the first frame drawn while it is visible.
    double firstFrame = -1;
    double loginFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (firstFrame < 0)
            firstFrame = secondsSinceStart() - serverTime;
        if (loginFrame >= 0)
            return;
        auto* loader = qobject_cast<QQuickItem*>(findNamed(window->contentItem(), QStringLiteral("contentViewLoader")));
        auto* login = qobject_cast<QQuickItem*>(findNamed(window->contentItem(), QStringLiteral("loginScreen")));
        if (loader && login && loader->isVisible() && login->isVisible())
            loginFrame = secondsSinceStart() - serverTime;
    });
    if (!waitFor([&] { return loginFrame >= 0; }, 30000))
        return fail("the login screen never showed");
    std::printf("launch_first_frame: %.3f s after the process started\n", firstFrame);
    std::printf("login_first_frame: %.3f s after the process started (launch screen 2.5 s)\n", loginFrame);

    auto* login = qobject_cast<LoginViewModel*>(
        qvariant_cast<QObject*>(findNamed(window->contentItem(), QStringLiteral("loginScreen"))->property("viewModel")));
    if (!login)
        return fail("the login screen has no view model");
    login->setEmail(email);
    login->setPassword(password);
    QElapsedTimer signIn;
    PeakSampler duringSignIn;
    signIn.start();
    login->login();
    if (!waitFor([&] { return findNamed(window->contentItem(), QStringLiteral("dashboardView")) != nullptr; }, 60000))
        return fail("sign-in did not reach the dashboard");
    std::printf("sign_in_to_dashboard: %.3f s\n", double(signIn.nsecsElapsed()) / 1e9);

    // The token page's program ends with its page.
    waitFor([] { return memory().helperCount == 0; }, 10000);
    printMemory("peak_during_sign_in", duringSignIn.stop());
    settle(1000);
    const Memory afterSignIn = memory();
    printMemory("after_sign_in", afterSignIn);
    printAppMemoryKinds("after_sign_in");
    std::printf("threads_after_sign_in: %d\n", threadCount());

    QObject* dashboard = findNamed(window->contentItem(), QStringLiteral("dashboardView"));
    for (int round = 1; round <= rounds; ++round) {
        int opened = 0;
        for (QObject* sheet : sheetsBelow(dashboard))
            opened += openAndClose(sheet, 1);
        settle(1000);
        std::printf("screens_opened_and_closed: %d (round %d)\n", opened, round);
        const Memory afterEveryScreen = memory();
        printMemory("after_every_screen", afterEveryScreen);
        printAppMemoryKinds("after_every_screen");
        std::printf("threads_after_every_screen: %d\n", threadCount());
        std::printf("after_every_screen_over_after_sign_in: %.2f\n",
                    (afterEveryScreen.app + afterEveryScreen.helpers) / (afterSignIn.app + afterSignIn.helpers));
    }
    std::fflush(stdout);
    return 0;
}
