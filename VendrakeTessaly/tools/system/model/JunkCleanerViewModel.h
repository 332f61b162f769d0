#pragma once

#include "platform/FileTree.h"
#include "platform/ListModel.h"
#include "platform/TimeSource.h"
#include "platform/UserDataFolders.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>

// The folders the junk cleaner may empty, every one a folder of this user that the environment
// names. A row is listed as refused, and never cleaned, when its folder or the folder named for
// it (the cache, data, runtime or state folder) is not a full path, or is or holds the home
// folder or a user folder (the old-downloads row may be the Downloads folder); when its folder
// lies inside a user folder other than in a folder named for the app; when it is not strictly
// inside its base; or when it is a link. All are refused without a home folder. An empty root is
// no row at all.
struct JunkLocations {
    QString home;
    QString caches;     // the user's whole cache folder
    QString appCaches;  // this app's own folder inside it
    QString temporary;  // this app's private temporary folder (0700), never the shared one
    QString runtime;    // the base of the temporary folder
    QString trash;      // the user's Trash; only its files/ and info/ are emptied
    QString dataHome;   // the base of the Trash
    QString downloads;
    QString logs;       // this app's per-user log folder
    QString stateHome;  // the base of the log folder
    QString appName;    // the name of the app's own folders, the only ones offered inside a user folder
    UserDataFolders userFolders;

    // This user's folders from the XDG variables, each falling back to its usual place when the
    // variable is unset, empty or relative; makes the private temporary folder if missing.
    static JunkLocations forThisUser();
};

// A folder a row cleans: where it lies, and which folder it was when it was scanned, so that a
// clean opens that very folder or none.
struct JunkFolder {
    QString base; // the user's folder it is reached from, without following a link below it
    QString path;
    FileTree::FileId id;
};

// One listed location.
struct JunkItem {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(qint64 sizeBytes MEMBER sizeBytes)
    Q_PROPERTY(QString size READ sizeText)
    Q_PROPERTY(bool isSelected MEMBER isSelected)
    Q_PROPERTY(QString refusal MEMBER refusal)

public:
    QUuid id;
    QString title;
    QString path;
    qint64 sizeBytes = 0;
    bool isSelected = false;
    // Why the row's folder is not cleaned ("Refused: ~/Documents is your Documents folder"), for
    // a refused row, which is never selected, measured nor cleaned; empty for every other.
    QString refusal;
    // The folders whose entries a clean removes (the Trash has two); for old downloads, the
    // Downloads folder the counted files lie in.
    QList<JunkFolder> folders;
    // Old downloads only: the files counted, by their names' bytes below the Downloads folder,
    // and the moment they had to be older than.
    QList<QByteArray> countedFiles;
    QDateTime cutoff;

    // The size for people: "1.5 MB".
    QString sizeText() const;
    bool isRefused() const { return !refusal.isEmpty(); }
};

// The junk cleaner: six locations, their sizes, selection and cleaning. Walks and removals run
// on the thread pool and never follow links nor leave the root's mount. Main thread only.
class JunkCleanerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(GadgetListModel* junkItems READ junkItemsModel CONSTANT)
    Q_PROPERTY(QString totalJunkSize READ totalJunkSize NOTIFY junkItemsChanged)
    Q_PROPERTY(qint64 totalJunkBytes READ totalJunkBytes NOTIFY junkItemsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY junkItemsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool isCleaning READ isCleaning NOTIFY isCleaningChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY messagesChanged)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY messagesChanged)

public:
    // The time source must outlive the model.
    JunkCleanerViewModel(const JunkLocations& locations, TimeSource& time, QObject* parent = nullptr);

    const QList<JunkItem>& junkItems() const { return m_items.rows(); }
    GadgetListModel* junkItemsModel() { return &m_items; }
    QString totalJunkSize() const;
    qint64 totalJunkBytes() const { return m_totalBytes; }
    bool hasSelection() const;
    bool isScanning() const { return m_scanning; }
    bool isCleaning() const { return m_cleaning; }
    QString errorMessage() const { return m_errorMessage; }
    QString successMessage() const { return m_successMessage; }

    static constexpr int oldDownloadDays = 30;

    // The rows of one scan in table order; runs on any thread.
    static QList<JunkItem> findJunkItems(const JunkLocations& locations, const QDateTime& now);
    // The bytes that rows hold together: a row inside another listed row adds nothing.
    static qint64 totalOf(const QList<JunkItem>& items);

    struct CleanCounts {
        int cleaned = 0;
        int failed = 0;
        qint64 freedBytes = 0;
    };
    // Runs once a row's folder is open and listed, before anything in it is removed.
    using AfterListing = std::function<void(const QString& folder)>;
    // Cleans the rows one after another; runs on any thread. Each folder is opened once, refused
    // when it is not the folder scanned, and everything in it removed through that handle. A
    // refused row is passed over: it counts neither as cleaned nor as failed.
    static CleanCounts clean(const QList<JunkItem>& rows, const AfterListing& afterListing = {});

public slots:
    void scanForJunk();
    void cleanSelectedItems();
    void toggleSelection(const QUuid& id);
    void toggleSelectionAt(int index);

signals:
    void junkItemsChanged();
    void isScanningChanged();
    void isCleaningChanged();
    void messagesChanged();

private:
    void startScan();
    void setScanning(bool scanning);
    void setCleaning(bool cleaning);
    void setMessages(const QString& success, const QString& error);

    JunkLocations m_locations;
    TimeSource* m_time;
    ListModel<JunkItem> m_items;
    qint64 m_totalBytes = 0;
    bool m_scanning = false;
    bool m_cleaning = false;
    // Scans may overlap; only the latest one clears the flag.
    int m_scansRunning = 0;
    QString m_errorMessage;
    QString m_successMessage;
};
