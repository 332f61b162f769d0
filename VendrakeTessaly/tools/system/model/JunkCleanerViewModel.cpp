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

// A folder row: listed when the root is allowed, is a folder reached from its base without a
// link on the way, and holds more than minimum bytes.
void addFolderRow(QList<JunkItem>& items, const QString& title, const QString& root, const QString& base,
                  const QString& home, qint64 minimum, bool selected)
{
    if (!JunkLocations::isAllowedRoot(root, base, home))
        return;
    const FileTree::Folder folder = FileTree::Folder::open(base, root);
    if (!folder.isOpen())
        return;
    const qint64 size = folder.size();
    const QString path = QDir::cleanPath(root);
    if (size > minimum)
        items.append(row(title, path, size, selected, {{base, path, folder.id()}}));
}

void addTrashRow(QList<JunkItem>& items, const JunkLocations& at)
{
    if (!JunkLocations::isAllowedRoot(at.trash, at.dataHome, at.home))
        return;
    qint64 size = 0;
    QList<JunkFolder> folders;
    for (const char* part : {"files", "info"}) {
        const QString path = QDir::cleanPath(at.trash + u'/' + QLatin1String(part));
        const FileTree::Folder folder = FileTree::Folder::open(at.dataHome, path);
        if (!folder.isOpen())
            continue;
        folders.append({at.dataHome, path, folder.id()});
        size = saturatingAdd(size, folder.size());
    }
    if (size > 0)
        items.append(row(QStringLiteral("Trash"), QDir::cleanPath(at.trash), size, false, folders));
}

void addOldDownloadsRow(QList<JunkItem>& items, const JunkLocations& at, const QDateTime& now)
{
    if (!JunkLocations::isAllowedRoot(at.downloads, at.home, at.home))
        return;
    const FileTree::Folder folder = FileTree::Folder::open(at.home, at.downloads);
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
    const QString path = QDir::cleanPath(at.downloads);
    JunkItem item = row(QStringLiteral("Old Downloads (30+ days)"), path, size, false, {{at.home, path, folder.id()}});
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

} // namespace

JunkLocations JunkLocations::forThisUser()
{
    JunkLocations at;
    at.home = QDir::homePath();
    at.caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    at.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    at.trash = at.dataHome + QStringLiteral("/Trash");
    at.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = at.home + QStringLiteral("/.local/state");
    at.stateHome = state;
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // Without the app's own names its folders would be the shared ones: leave them unset.
    if (organization.isEmpty() || application.isEmpty())
        return at;
    at.appCaches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    at.logs = state + u'/' + organization + u'/' + application + QStringLiteral("/logs");
    // The runtime folder is this user's alone (Qt checks its owner and mode 0700), so a folder
    // inside it cannot have been made by someone else first, as one in /tmp could.
    at.runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!at.runtime.isEmpty()) {
        at.temporary = at.runtime + u'/' + application;
        QDir(at.runtime).mkdir(application, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return at;
}

bool JunkLocations::isAllowedRoot(const QString& root, const QString& base, const QString& home)
{
    if (root.isEmpty() || base.isEmpty() || home.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(root);
    const QString cleanBase = QDir::cleanPath(base);
    if (clean == u"/" || cleanBase == u"/" || clean == QDir::cleanPath(home))
        return false;
    if (!isInside(clean, cleanBase))
        return false;
    return !QFileInfo(clean).isSymLink();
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

QList<JunkItem> JunkCleanerViewModel::findJunkItems(const JunkLocations& at, const QDateTime& now)
{
    QList<JunkItem> items;
    addFolderRow(items, QStringLiteral("User Caches"), at.caches, at.home, at.home, largeFolderBytes, false);
    addFolderRow(items, QStringLiteral("App Caches"), at.appCaches, at.caches, at.home, 0, true);
    addFolderRow(items, QStringLiteral("Temporary Files"), at.temporary, at.runtime, at.home, 0, true);
    addTrashRow(items, at);
    addOldDownloadsRow(items, at, now);
    addFolderRow(items, QStringLiteral("Log Files"), at.logs, at.stateHome, at.home, largeFolderBytes, false);
    return items;
}

qint64 JunkCleanerViewModel::totalOf(const QList<JunkItem>& items)
{
    qint64 total = 0;
    for (const JunkItem& item : items) {
        const bool nested = std::any_of(items.begin(), items.end(), [&](const JunkItem& other) {
            return other.countedFiles.isEmpty() && isInside(item.path, other.path);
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
