// The junk cleaner's roots as the environment names them, the way the app finds them: HOME, the
// XDG variables, TMPDIR and ~/.config/user-dirs.dirs point into a fixture home, one odd value a
// row. A root that is, holds or lies inside the home or a user folder stays listed, says why it
// was refused, and a clean of every row, refused ones forced in, changes nothing outside the
// roots that were not refused.
#include "JunkHome.h"
#include "TestMain.h"

#include "tools/system/model/JunkCleanerViewModel.h"

#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// The variables a row may change; each goes back to what it was when the home goes.
const char* const variables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

// Each name gets its own precious.bin in the fixture, so a clean that strays into one of them
// changes the snapshot the test compares.
const QStringList userFolderNames{"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos",
                                  // Localised names that rows give to Documents and Downloads.
                                  "Dokumente", "Téléchargements"};

// A fixture home found through the environment: "~" in a row's values is the home, "@" the
// folder holding it (with the runtime folder and TMPDIR beside the home).
class EnvironmentHome {
public:
    // The temporary folder is made in the initialiser list, while QDir::tempPath() still reads the
    // real TMPDIR. Only after the old values are saved does the body point the variables into the
    // fixture.
    EnvironmentHome()
        : m_dir(QDir::tempPath() + QStringLiteral("/junk-roots-XXXXXX"))
    {
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // whether it was set is kept beside the value.
        for (const char* variable : variables)
            m_saved.append({variable, qgetenv(variable), qEnvironmentVariableIsSet(variable)});
        for (const QString& name : userFolderNames)
            oldFile(home() + u'/' + name + QStringLiteral("/precious.bin"));
        oldFile(home() + QStringLiteral("/.cache/other-app/big.bin"));
        oldFile(home() + QStringLiteral("/.cache/vendrake/VendrakeTessaly/page.bin"));
        // A trashed item is a pair: the file under files and a .trashinfo of the same name under
        // info.
        oldFile(home() + QStringLiteral("/.local/share/Trash/files/old notes.txt"));
        oldFile(home() + QStringLiteral("/.local/share/Trash/info/old notes.txt.trashinfo"));
        oldFile(home() + QStringLiteral("/.local/state/vendrake/VendrakeTessaly/logs/scan.log"));
        QDir().mkpath(root() + QStringLiteral("/tmp"));
        ownerOnly(root() + QStringLiteral("/runtime"));
        oldFile(root() + QStringLiteral("/runtime/VendrakeTessaly/part.bin"));

        // encodeName turns the path into the bytes the file system uses, which is what a program
        // reading the variable expects.
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + QStringLiteral("/.config")));
        // These three start unset, so a row that leaves them alone tests the defaults below HOME:
        // ~/.cache, ~/.local/share and ~/.local/state.
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_STATE_HOME");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root() + QStringLiteral("/runtime")));
        qputenv("TMPDIR", QFile::encodeName(root() + QStringLiteral("/tmp")));
        // The quotes belong to the file's syntax and $HOME stays unexpanded, so whoever reads
        // user-dirs.dirs has to handle both. A "dirs:" step replaces an entry by its key.
        m_userDirs = {{"DESKTOP", "\"$HOME/Desktop\""},     {"DOCUMENTS", "\"$HOME/Documents\""},
                      {"DOWNLOAD", "\"$HOME/Downloads\""},  {"MUSIC", "\"$HOME/Music\""},
                      {"PICTURES", "\"$HOME/Pictures\""},   {"PUBLICSHARE", "\"$HOME/Public\""},
                      {"TEMPLATES", "\"$HOME/Templates\""}, {"VIDEOS", "\"$HOME/Videos\""}};
    }
    // The body runs before the members are destroyed, so the environment stops pointing at the
    // fixture before m_dir deletes it. It also runs when a failed check returns early from the
    // test.
    ~EnvironmentHome()
    {
        for (const Saved& saved : m_saved) {
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    // A copy would put the variables back when it went, while the other object still relied on
    // them.
    EnvironmentHome(const EnvironmentHome&) = delete;
    EnvironmentHome& operator=(const EnvironmentHome&) = delete;

    QString root() const { return m_dir.path(); }
    // The home sits one level below the temporary folder, so a row can name its parent, "@",
    // without leaving the fixture.
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    // "%u" is the user's name, which the toolkit's fallback runtime folder carries.
    QString expanded(QString text) const
    {
        // The name comes from the account database for the effective user, not from a variable
        // such as USER. It is put in last, so a "~" or "@" within it is not expanded again.
        const struct passwd* user = ::getpwuid(::geteuid());
        return text.replace(u'~', home()).replace(u'@', root()).replace(QStringLiteral("%u"), QFile::decodeName(user->pw_name));
    }

    // One step of a row:
    //   NAME=value          sets a variable        NAME               unsets it
    //   dirs:KEY=value      a line XDG_KEY_DIR=value of user-dirs.dirs
    //   link:path>target    a link in place of whatever was at path
    //   0700:path           a folder for its owner alone, as a runtime folder must be
    //   file:path           a file of 1,000,001 bytes, 40 days old
    void apply(const QString& step)
    {
        // A colon marks a kind only when no "=" stands before it. "dirs:MUSIC=..." has the kind
        // "dirs", while in "NAME=/a:b" the colon belongs to the value and the kind stays empty.
        const qsizetype colon = step.indexOf(u':');
        const QString kind = colon > 0 && !step.left(colon).contains(u'=') ? step.left(colon) : QString();
        const QString rest = kind.isEmpty() ? step : step.mid(colon + 1);
        if (kind == u"dirs") {
            // Only the first "=" splits the key from the value. "@" and "~" are expanded here;
            // $HOME is left for the reader of the file.
            const qsizetype equals = rest.indexOf(u'=');
            m_userDirs.insert(rest.left(equals), expanded(rest.mid(equals + 1)));
        } else if (kind == u"link") {
            const QString path = expanded(rest.section(u'>', 0, 0));
            // A link cannot be made over something that exists. For
            // "link:~/.local/share/Trash/files>~/Public" the fixture's own files folder has to go
            // first.
            QDir(path).removeRecursively();
            QDir().mkpath(QFileInfo(path).path());
            // QFile::link takes the target first and the link's own path second. A failed QVERIFY
            // returns from this function only; the test is marked as failed but its caller carries
            // on.
            QVERIFY(QFile::link(expanded(rest.section(u'>', 1)), path));
        } else if (kind == u"0700") {
            ownerOnly(expanded(rest));
        } else if (kind == u"file") {
            oldFile(expanded(rest));
        } else if (rest.contains(u'=')) {
            // The value is all that follows the first "=". "XDG_CACHE_HOME=" therefore sets an
            // empty value, which is a different case from a step without "=", which unsets the
            // variable.
            qputenv(qPrintable(rest.section(u'=', 0, 0)), QFile::encodeName(expanded(rest.section(u'=', 1))));
        } else {
            qunsetenv(qPrintable(rest));
        }
    }

    // Call this after the last step, since steps edit m_userDirs and nothing is written until now.
    // It writes to the fixture's .config even when a row changes HOME, because XDG_CONFIG_HOME
    // still points there. An entry becomes a line such as XDG_MUSIC_DIR="$HOME/Music".
    void writeUserDirs() const
    {
        QByteArray lines;
        for (auto it = m_userDirs.begin(); it != m_userDirs.end(); ++it)
            lines += "XDG_" + it.key().toUtf8() + "_DIR=" + it.value().toUtf8() + '\n';
        writeTestFile(home() + QStringLiteral("/.config/user-dirs.dirs"), lines);
    }

private:
    static void oldFile(const QString& path)
    {
        // The file is written before it is aged, because writing would make it new again. Forty
        // days puts it past the 30 days that the downloads row's title names.
        JunkHome::file(path, 1'000'001);
        JunkHome::age(path, QDateTime::currentDateTime().addDays(-40));
    }
    static void ownerOnly(const QString& path)
    {
        // mkpath leaves the mode to the umask and does nothing to a folder that exists, so the
        // permissions are set separately. That lets a step restrict the home itself.
        QDir().mkpath(path);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    struct Saved {
        // Points at a string literal from the variables array, so it needs no copy and outlives
        // the object.
        const char* name;
        QByteArray value;
        bool set;
    };
    // Declared first, so it is built before the other members and destroyed after them.
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
    // Keyed by the middle part of the variable name, with values kept just as they go into the
    // file, quotes included.
    QMap<QString, QString> m_userDirs;
};

} // namespace

// Qt Test runs environmentRoots once for each row that environmentRoots_data adds, with a fresh
// fixture each time.
class TestJunkCleanerRoots : public QObject {
    Q_OBJECT

private slots:
    void environmentRoots_data();
    void environmentRoots();
};

// Paths and refusals keep their "~", "@" and "%u" here, because the fixture they expand to does
// not exist until the row runs. An empty refusal means that the root has to be offered.
void TestJunkCleanerRoots::environmentRoots_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("refusal");

    const auto row = [](const char* name, const QStringList& steps, const char* title, const char* path,
                        const char* refusal = "") {
        QTest::newRow(name) << steps << QString::fromUtf8(title) << QString::fromUtf8(path) << QString::fromUtf8(refusal);
    };
    const char* userCaches = "User Caches";
    const char* appCaches = "App Caches";
    const char* temporary = "Temporary Files";
    const char* trash = "Trash";
    const char* downloads = "Old Downloads (30+ days)";
    const char* logs = "Log Files";

    // The first rows point the whole cache at the home folder itself or at a folder above it.
    // Either would put the user's own files within reach of a clean.
    row("caches: the home folder", {"XDG_CACHE_HOME=~"}, userCaches, "~", "Refused: ~ is your home folder");
    row("caches: /", {"XDG_CACHE_HOME=/"}, userCaches, "/", "Refused: / holds your home folder");
    row("caches: the home's parent", {"XDG_CACHE_HOME=@"}, userCaches, "@", "Refused: @ holds your home folder");
    row("caches: Documents", {"XDG_CACHE_HOME=~/Documents"}, userCaches, "~/Documents",
        "Refused: ~/Documents is your Documents folder");
    // A trailing slash and ".." have to be resolved before the comparison, and the row shows the
    // tidied path.
    row("caches: Documents/", {"XDG_CACHE_HOME=~/Documents/"}, userCaches, "~/Documents",
        "Refused: ~/Documents is your Documents folder");
    row("caches: through ..", {"XDG_CACHE_HOME=~/.cache/../Pictures"}, userCaches, "~/Pictures",
        "Refused: ~/Pictures is your Pictures folder");
    // A link is judged by where it leads but listed under its own path, so the refusal names both
    // ~/cache-link and Desktop.
    row("caches: a link to Desktop", {"link:~/cache-link>~/Desktop", "XDG_CACHE_HOME=~/cache-link"}, userCaches,
        "~/cache-link", "Refused: ~/cache-link is your Desktop folder");
    row("caches: localised Documents", {"dirs:DOCUMENTS=\"$HOME/Dokumente\"", "XDG_CACHE_HOME=~/Dokumente"}, userCaches,
        "~/Dokumente", "Refused: ~/Dokumente is your Documents folder");
    // Naming another Documents folder does not release the usual one: ~/Documents stays protected
    // beside ~/Dokumente.
    row("caches: the usual Documents beside localised ones",
        {"dirs:DOCUMENTS=\"$HOME/Dokumente\"", "XDG_CACHE_HOME=~/Documents"}, userCaches, "~/Documents",
        "Refused: ~/Documents is your Documents folder");
    row("caches: a folder holding Music",
        {"dirs:MUSIC=\"$HOME/media/Music\"", "file:~/media/Music/song.bin", "XDG_CACHE_HOME=~/media"}, userCaches,
        "~/media", "Refused: ~/media holds your Music folder");
    // User Caches covers everything in its root, so merely lying inside a user folder is enough
    // for a refusal.
    row("caches: inside Music", {"file:~/Music/cache/mixes.bin", "XDG_CACHE_HOME=~/Music/cache"}, userCaches,
        "~/Music/cache", "Refused: ~/Music/cache is inside your Music folder");
    // The app's own subfolder is judged by the base folder the variable names. With the base at
    // ~/Documents it is refused, and the reason names the base rather than the subfolder.
    row("app caches: in Documents", {"file:~/Documents/vendrake/VendrakeTessaly/page.bin", "XDG_CACHE_HOME=~/Documents"},
        appCaches, "~/Documents/vendrake/VendrakeTessaly",
        "Refused: it lies in ~/Documents, which is your Documents folder");
    // Here the base is ~/Music/cache, below a user folder but not one itself, so the app's own
    // subfolder is offered although User Caches would be refused there.
    row("app caches: below Music, the app's own",
        {"file:~/Music/cache/vendrake/VendrakeTessaly/page.bin", "XDG_CACHE_HOME=~/Music/cache"}, appCaches,
        "~/Music/cache/vendrake/VendrakeTessaly");
    // The XDG rules ignore relative paths and treat an empty value as unset, so both rows fall
    // back to ~/.cache.
    row("caches: relative", {"XDG_CACHE_HOME=Documents"}, userCaches, "~/.cache");
    row("caches: empty", {"XDG_CACHE_HOME="}, userCaches, "~/.cache");
    // A user folder set to $HOME counts as not set up. Taken literally, ~/.cache would be inside
    // Desktop and be refused.
    row("caches: Desktop is the home folder", {"dirs:DESKTOP=\"$HOME\""}, userCaches, "~/.cache");

    row("trash: data in the home folder", {"file:~/Trash/files/x.bin", "XDG_DATA_HOME=~"}, trash, "~/Trash",
        "Refused: it lies in ~, which is your home folder");
    row("trash: data in Pictures", {"file:~/Pictures/Trash/files/x.bin", "XDG_DATA_HOME=~/Pictures"}, trash,
        "~/Pictures/Trash", "Refused: it lies in ~/Pictures, which is your Pictures folder");
    // Trash is not the app's own folder, so lying deeper inside a user folder does not excuse it
    // as it does the app's cache.
    row("trash: inside Videos", {"file:~/Videos/share/Trash/files/x.bin", "XDG_DATA_HOME=~/Videos/share"}, trash,
        "~/Videos/share/Trash", "Refused: ~/Videos/share/Trash is inside your Videos folder");
    // The folders within Trash are checked too: the row keeps the path of Trash, while the refusal
    // names its files folder.
    row("trash: files a link to Public", {"link:~/.local/share/Trash/files>~/Public"}, trash, "~/.local/share/Trash",
        "Refused: ~/.local/share/Trash/files is your Public folder");
    row("trash: relative data", {"XDG_DATA_HOME=.local/share"}, trash, "~/.local/share/Trash");

    // The "0700:" step is needed because Qt accepts a runtime folder only if its owner alone has
    // access.
    row("temporary: runtime in the home folder", {"0700:~", "file:~/VendrakeTessaly/part.bin", "XDG_RUNTIME_DIR=~"},
        temporary, "~/VendrakeTessaly", "Refused: it lies in ~, which is your home folder");
    row("temporary: runtime in Templates",
        {"0700:~/Templates", "file:~/Templates/VendrakeTessaly/part.bin", "XDG_RUNTIME_DIR=~/Templates"}, temporary,
        "~/Templates/VendrakeTessaly", "Refused: it lies in ~/Templates, which is your Templates folder");
    row("temporary: below Documents, the app's own",
        {"0700:~/Documents/run", "file:~/Documents/run/VendrakeTessaly/part.bin", "XDG_RUNTIME_DIR=~/Documents/run"},
        temporary, "~/Documents/run/VendrakeTessaly");

    // Without a usable XDG_RUNTIME_DIR, Qt uses runtime-<user> in the temporary folder. With
    // TMPDIR=~ the base becomes ~/runtime-<user>, which is not the home itself, so the app's
    // folder in it is offered.
    row("temporary: empty runtime, TMPDIR's fallback",
        {"0700:~/runtime-%u", "file:~/runtime-%u/VendrakeTessaly/part.bin", "XDG_RUNTIME_DIR=", "TMPDIR=~"}, temporary,
        "~/runtime-%u/VendrakeTessaly");
    row("temporary: relative runtime, TMPDIR's fallback",
        {"0700:~/runtime-%u", "file:~/runtime-%u/VendrakeTessaly/part.bin", "XDG_RUNTIME_DIR=no/such/run", "TMPDIR=~"},
        temporary, "~/runtime-%u/VendrakeTessaly");

    // The log folder lies three levels below the state folder, yet the state folder being the home
    // is what decides.
    row("logs: state in the home folder", {"file:~/vendrake/VendrakeTessaly/logs/scan.log", "XDG_STATE_HOME=~"}, logs,
        "~/vendrake/VendrakeTessaly/logs", "Refused: it lies in ~, which is your home folder");
    row("logs: state in Downloads",
        {"file:~/Downloads/vendrake/VendrakeTessaly/logs/scan.log", "XDG_STATE_HOME=~/Downloads"}, logs,
        "~/Downloads/vendrake/VendrakeTessaly/logs", "Refused: it lies in ~/Downloads, which is your Downloads folder");
    row("logs: below Public, the app's own",
        {"file:~/Public/state/vendrake/VendrakeTessaly/logs/scan.log", "XDG_STATE_HOME=~/Public/state"}, logs,
        "~/Public/state/vendrake/VendrakeTessaly/logs");
    row("logs: relative state", {"XDG_STATE_HOME=state"}, logs, "~/.local/state/vendrake/VendrakeTessaly/logs");

    // The downloads root comes from user-dirs.dirs and not from a variable, so these rows change
    // only "dirs:" entries.
    row("downloads: the home folder", {"dirs:DOWNLOAD=\"$HOME\""}, downloads, "~", "Refused: ~ is your home folder");
    row("downloads: Documents", {"dirs:DOWNLOAD=\"$HOME/Documents\""}, downloads, "~/Documents",
        "Refused: ~/Documents is your Documents folder");
    row("downloads: /", {"dirs:DOWNLOAD=\"/\""}, downloads, "/", "Refused: / holds your home folder");
    row("downloads: a folder holding Music",
        {"dirs:DOWNLOAD=\"$HOME/stuff\"", "dirs:MUSIC=\"$HOME/stuff/Music\"", "file:~/stuff/Music/song.bin"}, downloads,
        "~/stuff", "Refused: ~/stuff holds your Music folder");
    // Downloads may be the root of its own row, under whatever name the file gives it.
    row("downloads: localised", {"dirs:DOWNLOAD=\"$HOME/Téléchargements\""}, downloads, "~/Téléchargements");

    row("caches: inside Pictures outside the home folder",
        {"dirs:PICTURES=\"@/pictures\"", "file:@/pictures/cache/thumbnail.bin", "XDG_CACHE_HOME=@/pictures/cache"},
        userCaches, "@/pictures/cache", "Refused: @/pictures/cache is inside your Pictures folder");
    // With Music at "/", every path would be inside Music. Such an entry is passed over, and
    // ~/.cache stays offered.
    row("caches: Music is /", {"dirs:MUSIC=\"/\""}, userCaches, "~/.cache");
    // A HOME of "/" counts as having no home. The expected path is a literal /.cache because "~"
    // would expand to the fixture's home, not to HOME.
    row("no home folder", {"HOME=/"}, userCaches, "/.cache", "Refused: no home folder is set");
    row("relative home folder", {"HOME=home"}, userCaches, "home/.cache", "Refused: the home folder home is not a full path");
}

void TestJunkCleanerRoots::environmentRoots()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(QString, refusal);

    // Declared before anything reads the environment, and it restores the variables however the
    // test ends.
    EnvironmentHome environment;
    for (const QString& step : steps)
        environment.apply(step);
    environment.writeUserDirs();
    // The locations are read from the environment and user-dirs.dirs, so this has to follow the
    // steps and writeUserDirs.
    const JunkLocations at = JunkLocations::forThisUser();
    const QList<JunkItem> items = JunkCleanerViewModel::findJunkItems(at, QDateTime::currentDateTime());
    // What a clean may change: the usual junk folders, and the row's folder when it is offered.
    QStringList cleaned{environment.expanded("~/.cache"), environment.expanded("~/.local/share/Trash"),
                        environment.expanded("~/.local/state/vendrake/VendrakeTessaly/logs"),
                        environment.expanded("@/runtime/VendrakeTessaly"), environment.expanded("~/Downloads")};
    // A refused root stays out of this list, so a change in it counts as a failure unless one of
    // the usual folders above covers it.
    if (refusal.isEmpty())
        cleaned.append(environment.expanded(path));
    const QMap<QString, QByteArray> before = snapshot(environment.root(), cleaned);

    // Every row, whatever the screen lets the user pick.
    JunkCleanerViewModel::clean(rowsTitled(items, titles(items)));
    // Checked ahead of the row's texts, so a clean that touched the wrong files is reported first.
    QCOMPARE(snapshot(environment.root(), cleaned), before);

    const JunkItem row = itemTitled(items, title);
    QCOMPARE(row.title, title);
    QCOMPARE(row.path, environment.expanded(path));
    QCOMPARE(row.refusal, environment.expanded(refusal));
    // A refused row must be unselected from the start and count no bytes, so that it adds nothing
    // to what a clean promises to free.
    if (row.isRefused()) {
        QCOMPARE(row.isSelected, false);
        QCOMPARE(row.sizeBytes, qint64(0));
    }
}

// The moc file below is included because the Q_OBJECT class is defined in this source file and not
// in a header.
VENDRAKE_TEST_MAIN_CORE(TestJunkCleanerRoots)
#include "tst_junkcleanerroots.moc"
