// The app's start, sign-in and memory, the way a user meets them: the app's own window (Main.qml
// with the app's services, as main() builds them) on the platform the environment names
// (offscreen unless QT_QPA_PLATFORM says otherwise), signed in against an account server of its
// own, then every sheet opened and closed, screen by screen.
//
// Prints the time from the process's start to the login screen's first frame, the time from
// "Sign In" to the dashboard, and the resident memory of the app with the processes it started
// (not the account server): after sign-in, once the token page's program has ended, and after
// every screen has been opened and closed.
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
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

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

double residentMiB(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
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

// Runs the event loop until done() holds or the time is up.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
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

// The sheets below an object: windows with a "presented" flag, the nearest ones only (a sheet's
// own sheets are found once it is open).
void collectSheets(QObject* object, QList<QQuickWindow*>& sheets, QSet<QObject*>& seen)
{
    if (seen.contains(object))
        return;
    seen.insert(object);
    const QList<QObject*> children = object->children();
    QList<QQuickItem*> items;
    if (auto* item = qobject_cast<QQuickItem*>(object))
        items = item->childItems();
    if (auto* window = qobject_cast<QQuickWindow*>(object))
        items << window->contentItem();
    const auto visit = [&](QObject* child) {
        auto* window = qobject_cast<QQuickWindow*>(child);
        if (window && window->property("presented").isValid()) {
            if (!sheets.contains(window))
                sheets << window;
            return;
        }
        collectSheets(child, sheets, seen);
    };
    for (QObject* child : children)
        visit(child);
    for (QQuickItem* item : items)
        visit(item);
}

QList<QQuickWindow*> sheetsBelow(QObject* root)
{
    QList<QQuickWindow*> sheets;
    QSet<QObject*> seen;
    collectSheets(root, sheets, seen);
    return sheets;
}

// Opens the sheet, lets its screen come up and start what it starts, opens each sheet the
// screen holds the same way, and closes it again. Counts the screens opened.
int openAndClose(QQuickWindow* sheet, int depth)
{
    sheet->setProperty("presented", true);
    settle(400);
    int opened = 1;
    if (depth < 4) {
        for (QQuickWindow* inner : sheetsBelow(sheet->contentItem()))
            opened += openAndClose(inner, depth + 1);
    }
    sheet->setProperty("presented", false);
    settle(150);
    return opened;
}

int fail(const char* message)
{
    std::fprintf(stderr, "app_bench: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, folder.toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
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
    signIn.start();
    login->login();
    if (!waitFor([&] { return findNamed(window->contentItem(), QStringLiteral("dashboardView")) != nullptr; }, 60000))
        return fail("sign-in did not reach the dashboard");
    std::printf("sign_in_to_dashboard: %.3f s\n", double(signIn.nsecsElapsed()) / 1e9);

    // The token page's program ends with its page.
    waitFor([] { return memory().helperCount == 0; }, 10000);
    settle(1000);
    printMemory("after_sign_in", memory());

    QObject* dashboard = findNamed(window->contentItem(), QStringLiteral("dashboardView"));
    for (int round = 1; round <= rounds; ++round) {
        int opened = 0;
        for (QQuickWindow* sheet : sheetsBelow(dashboard))
            opened += openAndClose(sheet, 1);
        settle(1000);
        std::printf("screens_opened_and_closed: %d (round %d)\n", opened, round);
        printMemory("after_every_screen", memory());
    }
    std::fflush(stdout);
    return 0;
}
