/*
 * Builds the list of installed desktop applications from .desktop files and the dpkg database. A
 * scan runs in the background on a copy of the source paths: it collects entries folder by folder,
 * settles which file wins for each id, looks up the packages owning those to be shown, and makes a
 * row for each, sorted by name. The result is then handed to the main thread, where the model's
 * rows, scanning flag and error text are changed.
 */
#include "tools/system/model/AppScannerViewModel.h"

#include "platform/ByteCountFormatter.h"
#include "platform/Console.h"
#include "platform/FileStart.h"
#include "platform/MainThread.h"
#include "tools/system/model/PackageDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace {

// One parsed .desktop file. Entries that are not shown are kept as well, because their id must
// still block the same id in later folders.
struct DesktopEntry {
    QString path;
    QString id;
    QString name;
    bool shown = false;
};

// A desktop entry is a few kilobytes, translations and all. One larger than this is not read
// whole and so not listed: the key that hides it may come after the cut.
constexpr qint64 entryLimit = 1024 * 1024;

// The keys of the [Desktop Entry] group that decide whether and how the entry is listed. Only
// a regular file is read: a FIFO in an entry's place is never waited on.
DesktopEntry readEntry(const QString& path, const QString& id)
{
    // Starts as not shown, so a file that can't be read or lacks Type=Application stays unlisted.
    DesktopEntry entry{path, id, QString(), false};
    LineReader file(QFile::encodeName(path), entryLimit, entryLimit);
    bool inGroup = false;
    bool application = false;
    bool hidden = false;
    QByteArray read;
    while (file.readLine(read)) {
        const QByteArray line = read.trimmed();
        if (line.startsWith('[')) {
            // Later groups, such as those of desktop actions, have Name keys of their own, which
            // would otherwise replace the application's.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // A translated key such as Name[de] is not equal to "Name" and is passed over, so the
        // untranslated name is used.
        if (key == "Name")
            entry.name = QString::fromUtf8(value);
        else if (key == "Type")
            application = value == "Application";
        else if ((key == "Hidden" || key == "NoDisplay") && value == "true")
            hidden = true;
    }
    entry.shown = application && !hidden && !file.isCut();
    return entry;
}

// Desktop file ids as the menu specification makes them: the path below the folder, with
// sub-folders joined by "-".
QList<DesktopEntry> entriesIn(const QString& folder)
{
    QList<DesktopEntry> entries;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A file kde/foo.desktop below the folder gets the id kde-foo.desktop.
        QString id = QDir(folder).relativeFilePath(path);
        id.replace(u'/', u'-');
        entries.append(readEntry(path, id));
    }
    return entries;
}

} // namespace

AppSources AppSources::forThisUser()
{
    AppSources sources;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    sources.applicationFolders << dataHome + QStringLiteral("/applications")
                               << dataHome + QStringLiteral("/flatpak/exports/share/applications")
                               << QStringLiteral("/var/lib/flatpak/exports/share/applications");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // An empty variable counts as unset, and the defaults are those of the XDG base directory
    // specification.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts))
        sources.applicationFolders << QDir::cleanPath(dir + QStringLiteral("/applications"));
    // The first of equal paths is kept, so precedence doesn't change. A directory given as
    // "/usr/share/" has already been cleaned to the same text as "/usr/share".
    sources.applicationFolders.removeDuplicates();
    return sources;
}

AppScannerViewModel::AppScannerViewModel(const AppSources& sources, QObject* parent)
    : QObject(parent)
    , m_sources(sources)
{
}

// The first keyword in table order that occurs anywhere in the name wins, whatever its case.
// "Chrome Settings" therefore gets the gear, since "settings" stands before "chrome"; a name with
// no keyword gets the phone.
QString AppScannerViewModel::iconForApp(const QString& name)
{
    static const std::pair<const char*, const char*> table[] = {
        {"safari", "🧭"}, {"mail", "✉️"}, {"music", "🎵"}, {"photos", "📷"}, {"maps", "🗺️"},
        {"notes", "📝"}, {"calendar", "📅"}, {"contacts", "👤"}, {"messages", "💬"}, {"facetime", "📹"},
        {"app store", "🏪"}, {"settings", "⚙️"}, {"xcode", "🔨"}, {"chrome", "🌐"}, {"firefox", "🦊"},
        {"slack", "💼"}, {"zoom", "📹"}, {"spotify", "🎵"}, {"terminal", "⌨️"}, {"preview", "🖼️"},
        {"calculator", "🔢"},
    };
    const QString lower = name.toLower();
    for (const auto& [keyword, emoji] : table) {
        if (lower.contains(QLatin1String(keyword)))
            return QString::fromUtf8(emoji);
    }
    return QStringLiteral("📱");
}

AppScannerViewModel::ScanResult AppScannerViewModel::performAppScan(const AppSources& sources)
{
    ScanResult result;
    // The hash holds the winning entry for each id; the list keeps the order of finding, which a
    // QHash does not.
    QHash<QString, DesktopEntry> byId;
    QStringList order;
    for (const QString& folder : sources.applicationFolders) {
        if (!QFileInfo(folder).isDir())
            continue;
        // One existing folder is enough for success, even without entries in it: the result is
        // then an empty list, not an error.
        result.ok = true;
        for (const DesktopEntry& entry : entriesIn(folder)) {
            // An id seen in an earlier folder hides this one, listed or not: that is how a user
            // hides or replaces a system entry.
            if (byId.contains(entry.id))
                continue;
            byId.insert(entry.id, entry);
            order.append(entry.id);
        }
    }
    if (!result.ok) {
        result.errorString = QStringLiteral("Error scanning applications: no folder of applications could be read.");
        return result;
    }
    // The paths are gathered first so that the package file lists are read through once for all
    // shown entries, not once for each.
    QStringList paths;
    for (const QString& id : order) {
        if (byId.value(id).shown)
            paths.append(byId.value(id).path);
    }
    const auto packages = PackageDatabase::installedPackages(sources.packageStatus);
    const auto owners = PackageDatabase::owners(paths, sources.packageInfo);
    for (const QString& id : order) {
        // Each id in the list is also in the hash, so this look-up inserts nothing and the
        // reference stays valid.
        const DesktopEntry& entry = byId[id];
        if (!entry.shown)
            continue;
        AppItem app;
        app.id = QUuid::createUuid();
        // The 8 characters cut are ".desktop": "org.example.Tool.desktop" becomes
        // "org.example.Tool", which also serves as the name when the entry has none.
        const QString bareId = id.endsWith(QStringLiteral(".desktop")) ? id.chopped(8) : id;
        app.name = shownName(entry.name.isEmpty() ? bareId : entry.name);
        app.bundleID = bareId;
        // An entry without an owner looks up an empty name, which installedPackages() never
        // stores. Such an entry, a Flatpak export for example, shows "Unknown" for version and
        // size.
        const auto package = packages.constFind(owners.value(entry.path));
        const bool known = owners.contains(entry.path) && package != packages.constEnd();
        app.version = known && !package->version.isEmpty() ? package->version : QStringLiteral("Unknown");
        // A size of 0 means that the field was absent or unreadable, so it is not shown as a real
        // size.
        app.size = known && package->installedBytes > 0
                       ? ByteCountFormatter::format(package->installedBytes, ByteCountFormatter::Style::file)
                       : QStringLiteral("Unknown");
        app.icon = iconForApp(app.name);
        result.apps.append(app);
    }
    // Names that differ only in case count as equal and keep the order in which their folders were
    // searched.
    std::stable_sort(result.apps.begin(), result.apps.end(),
                     [](const AppItem& a, const AppItem& b) { return a.name.toLower() < b.name.toLower(); });
    return result;
}

void AppScannerViewModel::scanApplications()
{
    setScanning(true);
    setErrorMessage(QString());
    // The model may be destroyed while the scan runs. The background step only carries this
    // pointer along; it is tested on the main thread before the model is touched.
    QPointer<AppScannerViewModel> self(this);
    runInBackground([self, sources = m_sources] {
        ScanResult result = performAppScan(sources);
        onMain([self, result = std::move(result)] {
            if (!self)
                return;
            // A failed scan leaves the rows of the last successful one in place.
            if (!result.ok) {
                self->setErrorMessage(result.errorString);
                self->setScanning(false);
                return;
            }
            self->m_apps.reset(result.apps);
            emit self->appsChanged();
            self->setScanning(false);
            self->setErrorMessage(QString());
        });
    });
}

void AppScannerViewModel::setScanning(bool scanning)
{
    if (m_scanning == scanning)
        return;
    m_scanning = scanning;
    emit isScanningChanged();
}

void AppScannerViewModel::setErrorMessage(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}
