#pragma once

#include "platform/FileTree.h"

#include <QList>
#include <QString>

#include <optional>

// The folders that hold the user's own things: the home folder, as HOME names it and as the
// user's account has it, and the user folders (Desktop, Documents, Downloads, Music, Pictures,
// Public, Templates, Videos) both where the user's XDG settings put them, under localised names
// too, and under their usual names in the home folder.
//
// A folder that the environment names for something destructive (XDG_CACHE_HOME, a runtime
// folder, a folder below one) is checked against them before anything in it goes. Folders are
// compared as the kernel finds them, links resolved, and folder by folder by (device, inode), so
// that neither a link, a "..", nor a bind mount makes a user folder pass for another folder.
// Names are compared as the file system's bytes.
class UserDataFolders {
public:
    struct Folder {
        QString role; // "home", or the user folder's usual name: "Documents"
        QString path;
    };

    enum class Relation {
        none,
        is,     // the folder is that user folder
        holds,  // the user folder lies somewhere inside it
        inside, // it lies inside the user folder, and not in a folder named for the app
    };
    struct Verdict {
        Relation relation = Relation::none;
        QString role;
        // The folder's identity when it was checked, if it exists: whoever opens it afterwards
        // compares, so that the folder used is the folder checked.
        std::optional<FileTree::FileId> id;
    };

    UserDataFolders() = default;
    explicit UserDataFolders(QList<Folder> folders);
    // This user's: HOME, the account's home folder and the user folders of QStandardPaths.
    static UserDataFolders forThisUser();

    const QList<Folder>& folders() const { return m_folders; }

    // Whether folder, a full path, is or holds the home folder or a user folder. Folders of
    // exceptRole count for nothing.
    Verdict isOrHolds(const QString& folder, const QString& exceptRole = {}) const;
    // The same for a folder whose contents are to be removed, which moreover may lie inside a
    // user folder only in (or as) a folder named appName below it. A user folder that is, or
    // holds, the home folder (XDG_DESKTOP_DIR="$HOME" is common) counts as the home folder here,
    // inside which the app's folders may lie.
    Verdict forRemoval(const QString& root, const QString& appName, const QString& exceptRole = {}) const;

private:
    Verdict check(const QString& folder, const QString& exceptRole, const QString* appName) const;

    QList<Folder> m_folders;
};
