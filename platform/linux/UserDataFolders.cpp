#include "platform/UserDataFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

using FileTree::FileId;

// A folder as the kernel finds it: its names from "/" down with every link resolved, the names
// of folders that do not exist (yet) at the end, and the identities of "/" and of each folder
// of the names that exists, in the same order.
struct Place {
    bool valid = false;
    QList<QByteArray> names;
    QList<FileId> ids; // ids[0] is "/", ids[i] the folder names[i - 1] ends in

    bool exists() const { return ids.size() == names.size() + 1; }
    std::optional<FileId> id() const { return exists() ? std::optional(ids.last()) : std::nullopt; }
};

Place placeOf(const QString& path)
{
    Place place;
    if (!QDir::isAbsolutePath(path))
        return place;
    // Cleaned first, as every opening of a root cleans it: "a/../b" is "b" there too.
    QByteArray existing = QFile::encodeName(QDir::cleanPath(path));
    QList<QByteArray> missing;
    QByteArray real;
    for (;;) {
        if (char* resolved = ::realpath(existing.constData(), nullptr)) {
            real = resolved;
            std::free(resolved);
            break;
        }
        const qsizetype slash = existing.lastIndexOf('/');
        if (slash < 0 || existing == "/")
            return place;
        missing.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? QByteArray("/") : existing.left(slash);
    }
    place.valid = true;
    for (const QByteArray& name : real.split('/')) {
        if (!name.isEmpty())
            place.names.append(name);
    }
    const qsizetype resolvedNames = place.names.size();
    place.names += missing;
    place.ids = FileTree::lineage(real);
    // Something on the way changed since it was resolved: trust only the names.
    if (place.ids.size() != resolvedNames + 1)
        place.ids.clear();
    return place;
}

bool same(const Place& a, const Place& b)
{
    return a.names == b.names || (a.exists() && b.exists() && a.ids.last() == b.ids.last());
}

// The names of inner below outer, when inner lies strictly inside outer.
std::optional<QList<QByteArray>> below(const Place& inner, const Place& outer)
{
    if (inner.names.size() > outer.names.size() && inner.names.mid(0, outer.names.size()) == outer.names)
        return inner.names.mid(outer.names.size());
    if (outer.exists()) {
        // By identity, so that a bind mount of outer elsewhere is still outer.
        const qsizetype above = std::min(inner.ids.size(), inner.names.size());
        for (qsizetype i = 0; i < above; ++i) {
            if (inner.ids.at(i) == outer.ids.last())
                return inner.names.mid(i);
        }
    }
    return std::nullopt;
}

struct Resolved {
    const UserDataFolders::Folder* folder;
    Place place;
    bool standsForHome = false;
};

QString accountHome()
{
    std::vector<char> buffer(16 * 1024);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

} // namespace

UserDataFolders::UserDataFolders(QList<Folder> folders)
    : m_folders(std::move(folders))
{
}

UserDataFolders UserDataFolders::forThisUser()
{
    const QString home = QDir::homePath();
    QList<Folder> folders{{QStringLiteral("home"), home}};
    // HOME may have been set to something else for this program (sudo, a script): the account's
    // own home folder is the user's all the same.
    const QString account = accountHome();
    if (!account.isEmpty())
        folders.append({QStringLiteral("home"), account});
    static const struct {
        QStandardPaths::StandardLocation location;
        const char* role;
    } userFolders[] = {
        {QStandardPaths::DesktopLocation, "Desktop"},     {QStandardPaths::DocumentsLocation, "Documents"},
        {QStandardPaths::DownloadLocation, "Downloads"},  {QStandardPaths::MusicLocation, "Music"},
        {QStandardPaths::PicturesLocation, "Pictures"},   {QStandardPaths::PublicShareLocation, "Public"},
        {QStandardPaths::TemplatesLocation, "Templates"}, {QStandardPaths::MoviesLocation, "Videos"},
    };
    for (const auto& userFolder : userFolders) {
        const QString role = QString::fromLatin1(userFolder.role);
        QString path = QStandardPaths::writableLocation(userFolder.location);
        // user-dirs.dirs may hold a path without "$HOME/": the home folder is what it means.
        if (!path.isEmpty() && !QDir::isAbsolutePath(path))
            path = home + u'/' + path;
        if (!path.isEmpty())
            folders.append({role, path});
        // A localised folder does not make the one of the usual name anyone else's.
        const QString usual = home + u'/' + role;
        if (QDir::cleanPath(usual) != QDir::cleanPath(path))
            folders.append({role, usual});
    }
    return UserDataFolders(std::move(folders));
}

UserDataFolders::Verdict UserDataFolders::isOrHolds(const QString& folder, const QString& exceptRole) const
{
    return check(folder, exceptRole, nullptr);
}

UserDataFolders::Verdict UserDataFolders::forRemoval(const QString& root, const QString& appName, const QString& exceptRole) const
{
    return check(root, exceptRole, &appName);
}

UserDataFolders::Verdict UserDataFolders::check(const QString& folder, const QString& exceptRole, const QString* appName) const
{
    const Place at = placeOf(folder);
    Verdict verdict;
    verdict.id = at.id();
    if (!at.valid)
        return verdict;

    QList<Resolved> resolved;
    for (const Folder& userFolder : m_folders) {
        if (userFolder.role != exceptRole)
            resolved.append({&userFolder, placeOf(userFolder.path)});
    }
    for (Resolved& one : resolved) {
        one.standsForHome = std::any_of(resolved.begin(), resolved.end(), [&](const Resolved& home) {
            return home.folder->role == u"home" && (same(one.place, home.place) || below(home.place, one.place));
        });
    }
    // The closest relation first, and among equals the home folder, which comes first.
    const auto found = [&](Relation relation, const Resolved& one) {
        verdict.relation = relation;
        verdict.role = one.folder->role;
        return verdict;
    };
    for (const Resolved& one : resolved) {
        if (one.place.valid && same(at, one.place))
            return found(Relation::is, one);
    }
    for (const Resolved& one : resolved) {
        if (one.place.valid && below(one.place, at))
            return found(Relation::holds, one);
    }
    if (!appName)
        return verdict;
    const QByteArray appFolder = QFile::encodeName(*appName);
    for (const Resolved& one : resolved) {
        if (!one.place.valid || one.standsForHome)
            continue;
        const std::optional<QList<QByteArray>> names = below(at, one.place);
        if (names && (appFolder.isEmpty() || !names->contains(appFolder)))
            return found(Relation::inside, one);
    }
    return verdict;
}
