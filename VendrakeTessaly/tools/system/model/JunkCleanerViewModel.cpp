#include "tools/system/model/JunkCleanerViewModel.h"

#include "platform/ByteCountFormatter.h"
#include "platform/Console.h"
#include "platform/MainThread.h"
#include "platform/Saturating.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace {

constexpr qint64 largeFolderBytes = 1'000'000;

QString formatted(qint64 bytes)
{
    return ByteCountFormatter::format(bytes, ByteCountFormatter::Style::file);
}

bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(QDir::cleanPath(folder) + u'/');
}

JunkItem row(const QString& title, const QString& path, qint64 size, bool selected, QList<JunkFolder> folders)
{
    JunkItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.path = path;
    item.sizeBytes = size;
    item.isSelected = selected;
    item.folders = std::move(folders);
    return item;
}

// Where a row's folders come from.
struct Source {
    QString named;      // the folder the environment (or the toolkit's fallback) named for the row
    QString base;       // where opening starts: the roots lie strictly inside it, reached without a link
    QStringList roots;  // the row's folder first, then the folders whose entries go, if others
    QString exceptRole; // the user folder the row may be: Downloads, for old downloads
};

using CheckedIds = QList<std::optional<FileTree::FileId>>;

QString relationText(const UserDataFolders::Verdict& verdict)
{
    const QString folder = verdict.role == u"home" ? QStringLiteral("your home folder")
                                                    : QStringLiteral("your %1 folder").arg(verdict.role);
    switch (verdict.relation) {
    case UserDataFolders::Relation::is:
        return QStringLiteral("is ") + folder;
    case UserDataFolders::Relation::holds:
        return QStringLiteral("holds ") + folder;
    case UserDataFolders::Relation::inside:
        return QStringLiteral("is inside ") + folder;
    case UserDataFolders::Relation::none:
        break;
    }
    return {};
}

// Without a home folder there is no telling which folders are the user's.
QString homeRefusal(const QString& home)
{
    if (home.isEmpty() || QDir::cleanPath(home) == u"/")
        return QStringLiteral("Refused: no home folder is set");
    if (!QDir::isAbsolutePath(home))
        return QStringLiteral("Refused: the home folder %1 is not a full path").arg(home);
    return {};
}

// Why the row's folders may not be emptied, or empty when they may; ids receives each root's
// identity as checked.
QString refusalOf(const JunkLocations& at, const Source& source, CheckedIds& ids)
{
    if (const QString refusal = homeRefusal(at.home); !refusal.isEmpty())
        return refusal;
    for (const QString& path : QStringList{source.named, source.base} + source.roots) {
        if (path.isEmpty())
            return QStringLiteral("Refused: the folder it lies in is not set");
        if (!QDir::isAbsolutePath(path))
            return QStringLiteral("Refused: %1 is not a full path").arg(path);
    }
    QStringList roots;
    for (const QString& root : source.roots)
        roots.append(QDir::cleanPath(root));
    const QString named = QDir::cleanPath(source.named);
    if (!roots.contains(named)) {
        const UserDataFolders::Verdict verdict = at.userFolders.isOrHolds(named, source.exceptRole);
        if (verdict.relation != UserDataFolders::Relation::none)
            return QStringLiteral("Refused: it lies in %1, which %2").arg(named, relationText(verdict));
    }
    const QString base = QDir::cleanPath(source.base);
    for (const QString& root : roots) {
        const UserDataFolders::Verdict verdict = at.userFolders.forRemoval(root, at.appName, source.exceptRole);
        if (verdict.relation != UserDataFolders::Relation::none)
            return QStringLiteral("Refused: %1 %2").arg(root, relationText(verdict));
        if (base == u"/" || !isInside(root, base)) {
            return base == QDir::cleanPath(at.home) ? QStringLiteral("Refused: %1 is not inside your home folder").arg(root)
                                                    : QStringLiteral("Refused: %1 is not inside %2").arg(root, base);
        }
        if (QFileInfo(root).isSymLink())
            return QStringLiteral("Refused: %1 is a link").arg(root);
        ids.append(verdict.id);
    }
    return {};
}

// The refusal names folders that the environment and user-dirs.dirs gave: shown as they read,
// so that a name cannot turn the reason around or hide part of it.
JunkItem refusedRow(const QString& title, const QString& path, const QString& refusal)
{
    JunkItem item = row(title, path, 0, false, {});
    item.refusal = shownName(refusal);
    return item;
}

// Opens a root that passed its check, and only as the very folder checked: one put in its place
// since (a link, a mount of a user folder) is refused.
FileTree::Folder openChecked(const QString& base, const QString& root, const std::optional<FileTree::FileId>& checked,
                             bool& changed)
{
    FileTree::Folder folder = FileTree::Folder::open(base, root);
    changed = folder.isOpen() && (!checked || !(folder.id() == *checked));
    return changed ? FileTree::Folder() : std::move(folder);
}

QString changedText(const QString& path)
{
    return QStringLiteral("Refused: %1 changed while it was checked").arg(path);
}

// A folder row: listed when the root passes its check, is a folder reached from its base
// without a link on the way, and holds more than minimum bytes; listed as refused when it fails
// the check.
void addFolderRow(QList<JunkItem>& items, const JunkLocations& at, const QString& title, const Source& source,
                  qint64 minimum, bool selected)
{
    if (source.roots.first().isEmpty())
        return;
    const QString path = QDir::cleanPath(source.roots.first());
    CheckedIds ids;
    if (const QString refusal = refusalOf(at, source, ids); !refusal.isEmpty()) {
        items.append(refusedRow(title, path, refusal));
        return;
    }
    bool changed = false;
    const FileTree::Folder folder = openChecked(source.base, path, ids.first(), changed);
    if (changed)
        items.append(refusedRow(title, path, changedText(path)));
    if (!folder.isOpen())
        return;
    const qint64 size = folder.size();
    if (size > minimum)
        items.append(row(title, path, size, selected, {{source.base, path, folder.id()}}));
}

void addTrashRow(QList<JunkItem>& items, const JunkLocations& at)
{
    if (at.trash.isEmpty())
        return;
    const QString trash = QDir::cleanPath(at.trash);
    const QStringList parts{trash + QStringLiteral("/files"), trash + QStringLiteral("/info")};
    CheckedIds ids;
    if (const QString refusal = refusalOf(at, {at.dataHome, at.dataHome, QStringList{trash} + parts, {}}, ids);
        !refusal.isEmpty()) {
        items.append(refusedRow(QStringLiteral("Trash"), trash, refusal));
        return;
    }
    qint64 size = 0;
    QList<JunkFolder> folders;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool changed = false;
        const FileTree::Folder folder = openChecked(at.dataHome, parts.at(i), ids.at(i + 1), changed);
        if (changed) {
            items.append(refusedRow(QStringLiteral("Trash"), trash, changedText(parts.at(i))));
            return;
        }
        if (!folder.isOpen())
            continue;
        folders.append({at.dataHome, parts.at(i), folder.id()});
        size = saturatingAdd(size, folder.size());
    }
    if (size > 0)
        items.append(row(QStringLiteral("Trash"), trash, size, false, folders));
}

void addOldDownloadsRow(QList<JunkItem>& items, const JunkLocations& at, const QDateTime& now)
{
    if (at.downloads.isEmpty())
        return;
    const QString title = QStringLiteral("Old Downloads (30+ days)");
    const QString path = QDir::cleanPath(at.downloads);
    CheckedIds ids;
    if (const QString refusal = refusalOf(at, {at.downloads, at.home, {at.downloads}, QStringLiteral("Downloads")}, ids);
        !refusal.isEmpty()) {
        items.append(refusedRow(title, path, refusal));
        return;
    }
    bool changed = false;
    const FileTree::Folder folder = openChecked(at.home, path, ids.first(), changed);
    if (changed)
        items.append(refusedRow(title, path, changedText(path)));
    if (!folder.isOpen())
        return;
    const QDateTime cutoff = now.addSecs(-qint64(JunkCleanerViewModel::oldDownloadDays) * 86'400);
    const QList<FileTree::OldFile> old = folder.oldFiles(cutoff);
    qint64 size = 0;
    QList<QByteArray> files;
    for (const FileTree::OldFile& file : old) {
        size = saturatingAdd(size, file.size);
        files.append(file.relativePath);
    }
    if (files.isEmpty() || size <= 0)
        return;
    JunkItem item = row(title, path, size, false, {{at.home, path, folder.id()}});
    item.countedFiles = files;
    item.cutoff = cutoff;
    items.append(item);
}

void reportFailure(const QString& path, const QString& error)
{
    console(QStringLiteral("Failed to delete ") + consoleName(path) + QStringLiteral(": ") + consoleName(error));
}

QString pathBelow(const QString& folder, const QByteArray& relative)
{
    return folder + u'/' + QFile::decodeName(relative);
}

// Removes the old downloads the scan counted, each checked again through the Downloads folder
// held open; false when any stayed.
bool cleanOldFiles(const JunkItem& item, qint64& freed, const JunkCleanerViewModel::AfterListing& afterListing)
{
    const JunkFolder& at = item.folders.first();
    const FileTree::Folder folder = FileTree::Folder::open(at.base, at.path, at.id);
    if (!folder.isOpen()) {
        reportFailure(at.path, folder.errorString());
        return false;
    }
    if (afterListing)
        afterListing(at.path);
    bool ok = true;
    for (const QByteArray& file : item.countedFiles) {
        const FileTree::KeptOrRemoved removal = folder.removeIfOlder(file, item.cutoff);
        freed = saturatingAdd(freed, removal.freedBytes);
        if (!removal.ok) {
            reportFailure(pathBelow(at.path, file), removal.errorString);
            ok = false;
        }
    }
    return ok;
}

// Removes the row's items; false when any stayed. A folder row nested inside a row cleaned
// before it in the same clean may have gone with that row's entries.
bool cleanRow(const JunkItem& item, bool nested, qint64& freed, const JunkCleanerViewModel::AfterListing& afterListing)
{
    if (!item.countedFiles.isEmpty())
        return item.folders.isEmpty() || cleanOldFiles(item, freed, afterListing);
    bool ok = true;
    for (const JunkFolder& at : item.folders) {
        const FileTree::Folder folder = FileTree::Folder::open(at.base, at.path, at.id);
        if (!folder.isOpen()) {
            if (nested && folder.isMissing())
                continue;
            reportFailure(at.path, folder.errorString());
            ok = false;
            continue;
        }
        const FileTree::Children entries = folder.children();
        if (!entries.ok) {
            reportFailure(at.path, entries.errorString);
            ok = false;
            continue;
        }
        if (afterListing)
            afterListing(at.path);
        for (const QByteArray& name : entries.names) {
            const FileTree::Removal removal = folder.removeEntry(name);
            freed = saturatingAdd(freed, removal.freedBytes);
            if (!removal.ok) {
                reportFailure(pathBelow(at.path, name), removal.errorString);
                ok = false;
            }
        }
    }
    return ok;
}

// An XDG folder as the toolkit gives it, or its usual place when the variable holds no full path:
// the toolkit takes a relative value as it stands, which the XDG rules say to ignore.
QString fullPathOr(const QString& folder, const QString& usual)
{
    return QDir::isAbsolutePath(folder) ? folder : usual;
}

} // namespace

JunkLocations JunkLocations::forThisUser()
{
    JunkLocations at;
    at.home = QDir::homePath();
    at.userFolders = UserDataFolders::forThisUser();
    at.caches = fullPathOr(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                           at.home + QStringLiteral("/.cache"));
    at.dataHome = fullPathOr(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                             at.home + QStringLiteral("/.local/share"));
    at.trash = at.dataHome + QStringLiteral("/Trash");
    at.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    at.stateHome = fullPathOr(qEnvironmentVariable("XDG_STATE_HOME"), at.home + QStringLiteral("/.local/state"));
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // Without the app's own names its folders would be the shared ones: leave them unset.
    if (organization.isEmpty() || application.isEmpty())
        return at;
    at.appName = application;
    // As the toolkit's own cache folder of the app, but in the cache folder above.
    at.appCaches = at.caches + u'/' + organization + u'/' + application;
    at.logs = at.stateHome + u'/' + organization + u'/' + application + QStringLiteral("/logs");
    // The runtime folder is this user's alone (Qt checks its owner and mode 0700), so a folder
    // inside it cannot have been made by someone else first, as one in /tmp could.
    at.runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!at.runtime.isEmpty()) {
        at.temporary = at.runtime + u'/' + application;
        // Never made where the scan will refuse it: in the working folder, or in a folder of the
        // user's own that a mistaken variable names.
        if (QDir::isAbsolutePath(at.runtime) && at.userFolders.isOrHolds(at.runtime).relation == UserDataFolders::Relation::none)
            QDir(at.runtime).mkdir(application, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return at;
}

JunkCleanerViewModel::JunkCleanerViewModel(const JunkLocations& locations, TimeSource& time, QObject* parent)
    : QObject(parent)
    , m_locations(locations)
    , m_time(&time)
{
}

QString JunkItem::sizeText() const
{
    return formatted(sizeBytes);
}

QString JunkCleanerViewModel::totalJunkSize() const
{
    return formatted(m_totalBytes);
}

bool JunkCleanerViewModel::hasSelection() const
{
    return std::any_of(junkItems().begin(), junkItems().end(), [](const JunkItem& item) { return item.isSelected; });
}

QList<JunkItem> JunkCleanerViewModel::findJunkItems(const JunkLocations& locations, const QDateTime& now)
{
    // The home folder is never a root, whatever the list of the user's folders holds.
    JunkLocations at = locations;
    at.userFolders = UserDataFolders(QList<UserDataFolders::Folder>{{QStringLiteral("home"), at.home}}
                                     + locations.userFolders.folders());
    QList<JunkItem> items;
    addFolderRow(items, at, QStringLiteral("User Caches"), {at.caches, at.home, {at.caches}, {}}, largeFolderBytes, false);
    addFolderRow(items, at, QStringLiteral("App Caches"), {at.caches, at.caches, {at.appCaches}, {}}, 0, true);
    addFolderRow(items, at, QStringLiteral("Temporary Files"), {at.runtime, at.runtime, {at.temporary}, {}}, 0, true);
    addTrashRow(items, at);
    addOldDownloadsRow(items, at, now);
    addFolderRow(items, at, QStringLiteral("Log Files"), {at.stateHome, at.stateHome, {at.logs}, {}}, largeFolderBytes,
                 false);
    return items;
}

qint64 JunkCleanerViewModel::totalOf(const QList<JunkItem>& items)
{
    qint64 total = 0;
    for (const JunkItem& item : items) {
        const bool nested = std::any_of(items.begin(), items.end(), [&](const JunkItem& other) {
            return other.countedFiles.isEmpty() && !other.isRefused() && isInside(item.path, other.path);
        });
        if (!nested)
            total = saturatingAdd(total, item.sizeBytes);
    }
    return total;
}

JunkCleanerViewModel::CleanCounts JunkCleanerViewModel::clean(const QList<JunkItem>& rows, const AfterListing& afterListing)
{
    CleanCounts counts;
    QStringList cleanedBefore;
    for (const JunkItem& item : rows) {
        if (item.isRefused())
            continue;
        const bool nested = std::any_of(cleanedBefore.begin(), cleanedBefore.end(),
                                        [&](const QString& outer) { return isInside(item.path, outer); });
        if (cleanRow(item, nested, counts.freedBytes, afterListing))
            ++counts.cleaned;
        else
            ++counts.failed;
        if (item.countedFiles.isEmpty())
            cleanedBefore.append(item.path);
    }
    return counts;
}

void JunkCleanerViewModel::scanForJunk()
{
    setMessages(QString(), QString());
    startScan();
}

void JunkCleanerViewModel::startScan()
{
    ++m_scansRunning;
    setScanning(true);
    const JunkLocations locations = m_locations;
    const QDateTime now = m_time->now();
    QPointer<JunkCleanerViewModel> self(this);
    runInBackground([self, locations, now] {
        QList<JunkItem> items = findJunkItems(locations, now);
        const qint64 total = totalOf(items);
        onMain([self, items = std::move(items), total] {
            // Read once: each access through the guard reads it again, and the optimiser then
            // cannot see that the object checked is the one used.
            JunkCleanerViewModel* model = self.data();
            if (!model)
                return;
            model->m_items.reset(items);
            model->m_totalBytes = total;
            emit model->junkItemsChanged();
            if (--model->m_scansRunning == 0)
                model->setScanning(false);
        });
    });
}

void JunkCleanerViewModel::cleanSelectedItems()
{
    if (m_items.isEmpty())
        return;
    setCleaning(true);
    setMessages(QString(), QString());
    QList<JunkItem> rows;
    for (const JunkItem& item : junkItems()) {
        if (item.isSelected)
            rows.append(item);
    }
    QPointer<JunkCleanerViewModel> self(this);
    runInBackground([self, rows] {
        const CleanCounts counts = clean(rows);
        onMain([self, counts] {
            if (!self)
                return;
            self->setCleaning(false);
            QString success;
            QString error;
            if (counts.cleaned > 0)
                success = QStringLiteral("✅ Cleaned %1 item(s), freed %2").arg(counts.cleaned).arg(formatted(counts.freedBytes));
            if (counts.failed > 0)
                error = QStringLiteral("⚠️ Failed to clean %1 item(s)").arg(counts.failed);
            self->setMessages(success, error);
            self->startScan();
        });
    });
}

void JunkCleanerViewModel::toggleSelection(const QUuid& id)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id) {
            // A refused row is never picked: a clean would pass it over anyway.
            if (m_items.at(i).isRefused())
                return;
            JunkItem item = m_items.at(i);
            item.isSelected = !item.isSelected;
            m_items.replace(i, item);
            emit junkItemsChanged();
            return;
        }
    }
}

void JunkCleanerViewModel::toggleSelectionAt(int index)
{
    if (index >= 0 && index < m_items.size())
        toggleSelection(m_items.at(index).id);
}

void JunkCleanerViewModel::setScanning(bool scanning)
{
    if (m_scanning == scanning)
        return;
    m_scanning = scanning;
    emit isScanningChanged();
}

void JunkCleanerViewModel::setCleaning(bool cleaning)
{
    if (m_cleaning == cleaning)
        return;
    m_cleaning = cleaning;
    emit isCleaningChanged();
}

void JunkCleanerViewModel::setMessages(const QString& success, const QString& error)
{
    if (m_successMessage == success && m_errorMessage == error)
        return;
    m_successMessage = success;
    m_errorMessage = error;
    emit messagesChanged();
}
