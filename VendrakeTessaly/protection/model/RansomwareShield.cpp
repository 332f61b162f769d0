/*
 * Polls a set of folders for signs of ransomware: telling file names, ransom notes and sudden
 * jumps in the number of entries. The timer calls checkAllDirectories, which runs poll on the
 * pool; applyPoll takes the findings back on the main thread, drops those already reported, and
 * recordActivity logs, counts and announces the rest. The folders and their last counts live in a
 * shared state that a running poll keeps alive, also past the shield's end. Files are read at
 * most, not changed.
 */
#include "protection/model/RansomwareShield.h"

#include "engine/Utf8.h"
#include "platform/Console.h"
#include "platform/DirectoryListing.h"
#include "platform/MainThread.h"
#include "platform/FileStart.h"
#include "platform/SettingsStore.h"
#include "platform/UserNotifications.h"
#include "platform/Uuid.h"
#include "protection/model/Published.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kEnabledKey = QStringLiteral("ransomwareShieldEnabled");
const QString kMassChange = QStringLiteral("Mass File Modification");
const QString kExtension = QStringLiteral("Suspicious File Extension");
const QString kDoubleExtension = QStringLiteral("Double Extension Detected");
const QString kRansomNote = QStringLiteral("Ransom Note Detected");
const QString kFileName = QStringLiteral("Suspicious File Name");

// Adds the slash only where it is missing, so "/" and "a.txt" give "/a.txt". The name's bytes are
// joined as they are, so a name that is not valid UTF-8 still leads to its file.
QByteArray nativeJoin(const QString& folder, const QByteArray& name)
{
    QByteArray path = QFile::encodeName(folder);
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

// Where a UTF-8 text cut at an arbitrary byte may end: before a last character whose bytes
// were cut off.
qsizetype withoutPartialCharacter(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    // A UTF-8 character has at most four bytes, so four steps back reach its lead byte. For the
    // bytes 41 E2 82 the loop passes 82 and finds E2, which announces three bytes where two are
    // present, and returns 1. With AC added the character is whole and the size stays 4.
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// The first phrase of the table that the start of a ransom note carries. Only a regular file
// (or the regular file a link leads to) that reads as UTF-8 text is a note.
std::optional<QString> notePhrase(const QByteArray& path)
{
    const std::optional<FileStart> start = readFileStart(path, RansomwareShield::noteReadLimit);
    if (!start)
        return std::nullopt;
    QByteArrayView bytes = start->bytes;
    // Trims only a text that the read limit cut. A file that itself ends inside a character stays
    // invalid UTF-8 and is no note.
    if (start->cut)
        bytes = bytes.first(withoutPartialCharacter(bytes));
    if (!isValidUtf8(bytes))
        return std::nullopt;
    // The table's order decides which phrase is named when a text carries several. The match is
    // literal: "pay_bitcoin" is found after upper-casing, "pay bitcoin" is not.
    const QStringList& signatures = RansomwareShield::ransomwareSignatures();
    // Plain ASCII, as notes are: upper-casing the bytes is the same as upper-casing the text,
    // at a fraction of the cost. Other text goes the long way, where letters such as "ﬁ" or
    // "ı" upper-case to ASCII ones.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const QByteArray upper = bytes.toByteArray().toUpper();
        for (const QString& signature : signatures) {
            if (upper.contains(signature.toLatin1()))
                return signature;
        }
        return std::nullopt;
    }
    const QString upper = QString::fromUtf8(bytes).toUpper();
    for (const QString& signature : signatures) {
        if (upper.contains(signature))
            return signature;
    }
    return std::nullopt;
}

// A file name cannot contain the null character, so as a separator it keeps folder "a" with file
// "bc" apart from folder "ab" with file "c". The reason is left out: mass changes of different
// size in one folder share a key.
QString findingKey(const RansomwareShield::Finding& finding)
{
    return finding.folder + QLatin1Char('\0') + finding.fileName + QLatin1Char('\0') + finding.type;
}

} // namespace

// Entries must be lower case with their leading dot, because checkFileForRansomware compares them
// with a dot and a lower-cased extension.
const QStringList& RansomwareShield::suspiciousExtensions()
{
    static const QStringList extensions{
        QStringLiteral(".encrypted"), QStringLiteral(".locked"),  QStringLiteral(".crypto"),
        QStringLiteral(".cerber"),    QStringLiteral(".locky"),   QStringLiteral(".zepto"),
        QStringLiteral(".odin"),      QStringLiteral(".thor"),    QStringLiteral(".aaa"),
        QStringLiteral(".abc"),       QStringLiteral(".xyz"),     QStringLiteral(".zzz"),
        QStringLiteral(".micro"),     QStringLiteral(".enc"),     QStringLiteral(".crypt"),
        QStringLiteral(".crypted"),   QStringLiteral(".cryptolocker"), QStringLiteral(".wannacry"),
        QStringLiteral(".petya"),     QStringLiteral(".ryuk"),
    };
    return extensions;
}

// Entries must be upper-case ASCII: the text is upper-cased before the search, and the fast path
// converts them with toLatin1.
const QStringList& RansomwareShield::ransomwareSignatures()
{
    static const QStringList signatures{
        QStringLiteral("DECRYPT_INSTRUCTIONS"), QStringLiteral("YOUR_FILES_ARE_ENCRYPTED"),
        QStringLiteral("PAY_BITCOIN"),          QStringLiteral("RESTORE_FILES"),
        QStringLiteral("WANNACRY"),             QStringLiteral("HOW_TO_DECRYPT"),
        QStringLiteral("RECOVERY_KEY"),         QStringLiteral("RANSOMWARE"),
    };
    return signatures;
}

QStringList RansomwareShield::defaultMonitoredDirectories()
{
    return {
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
    };
}

// Returns the first match, so a file gives at most one finding. The checks on extensions come
// first and need the name alone; the file is opened just for a name that suggests a note.
std::optional<RansomwareShield::Finding> RansomwareShield::checkFileForRansomware(const QString& folder,
                                                                                 const QString& name,
                                                                                 const QByteArray& nativeName)
{
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    // "Photo.JPG.Locked" gives "locked". A name without a dot gives an empty extension, which the
    // note check below accepts.
    const QString ext = lastDot < 0 ? QString() : name.mid(lastDot + 1).toLower();
    if (lastDot >= 0 && suspiciousExtensions().contains(QLatin1Char('.') + ext))
        return Finding{folder, kExtension, name, QStringLiteral("File has ransomware-associated extension: .") + ext};

    // "report.locked.pdf": the ransomware's extension hidden in front of an innocent one.
    const QStringList parts = name.split(QLatin1Char('.'));
    // Three parts are required so that "locked.pdf", where the word is the base name, does not
    // match.
    if (parts.size() >= 3 && suspiciousExtensions().contains(QLatin1Char('.') + parts.at(parts.size() - 2).toLower()))
        return Finding{folder, kDoubleExtension, name, QStringLiteral("File has suspicious double extension pattern")};

    const QString upperName = name.toUpper();
    const bool noteName = upperName.contains(QLatin1String("DECRYPT")) || upperName.contains(QLatin1String("README"))
                          || upperName.contains(QLatin1String("HOWTO")) || upperName.contains(QLatin1String("RESTORE"));
    // A name such as "README.txt" is not a finding by itself; it only earns a look at the content.
    // "README.md" is not opened.
    if (noteName && (ext.isEmpty() || ext == QLatin1String("txt"))) {
        const QByteArray path = nativeJoin(folder, nativeName.isEmpty() ? QFile::encodeName(name) : nativeName);
        if (const std::optional<QString> phrase = notePhrase(path))
            return Finding{folder, kRansomNote, name, QStringLiteral("File contains ransomware signature: ") + *phrase};
    }

    // Also reached by a note-like name whose content carried no phrase, so "!!!README.txt" is
    // still reported by its name. These comparisons are case-sensitive.
    if (name.startsWith(QLatin1String("_HELP_INSTRUCTIONS")) || name.startsWith(QLatin1String("!!!"))
        || name.contains(QLatin1String("_READ_ME")))
        return Finding{folder, kFileName, name, QStringLiteral("File name matches ransomware pattern")};
    return std::nullopt;
}

QList<RansomwareShield::Finding> RansomwareShield::poll(PollState& state)
{
    QList<Finding> findings;
    for (const QString& folder : state.folders) {
        const DirectoryListing listing = listDirectory(folder);
        // The folder's earlier count is kept, so the next poll that can list it compares with the
        // last count known.
        if (!listing.ok)
            continue;
        // Points into listing.entries, which must stay unchanged while these pointers are in use.
        QList<const DirectoryEntry*> entries;
        entries.reserve(listing.entries.size());
        for (const DirectoryEntry& entry : listing.entries) {
            if (!entry.name.startsWith(QLatin1Char('.')))
                entries.append(&entry);
        }
        const qint64 count = entries.size();
        const auto last = state.lastFileCounts.constFind(folder);
        // A folder's first poll has nothing to compare with and reports no mass change. Later the
        // difference counts in both directions: from 40 entries to 65 is 25, and so is 65 to 40.
        if (last != state.lastFileCounts.cend()) {
            const qint64 change = qAbs(count - *last);
            if (change >= massChangeThreshold)
                findings.append({folder, kMassChange, QFileInfo(folder).fileName(),
                                 QString::number(change) + QStringLiteral(" files changed in monitored directory")});
        }
        // Stored after a mass change too, so the same jump is not reported by the next poll, which
        // starts from the new level.
        state.lastFileCounts.insert(folder, count);
        for (const DirectoryEntry* entry : std::as_const(entries)) {
            if (std::optional<Finding> finding = checkFileForRansomware(folder, entry->name, entry->nativeName))
                findings.append(std::move(*finding));
        }
    }
    return findings;
}

RansomwareShield::RansomwareShield(UserNotifications& notifications, TimeSource& time, QStringList monitoredDirectories,
                                   QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
    , m_time(time)
    , m_isEnabled(SettingsStore::value(kEnabledKey, false).toBool())
    , m_state(std::make_shared<PollState>())
{
    // Set before monitoring can start, because the first poll reads the folders on a pool thread.
    m_state->folders = monitoredDirectories.isEmpty() ? defaultMonitoredDirectories() : std::move(monitoredDirectories);
    if (m_isEnabled)
        startMonitoring();
}

RansomwareShield::~RansomwareShield() = default;

void RansomwareShield::setEnabled(bool enabled)
{
    assignSwitch(this, kEnabledKey, m_isEnabled, enabled, &RansomwareShield::isEnabledChanged, &RansomwareShield::startMonitoring,
                 &RansomwareShield::stopMonitoring);
}

// Forgetting the reported keys means that findings still present are recorded anew by the next
// poll. The counter of blocked threats is not reset.
void RansomwareShield::clearSuspiciousActivities()
{
    console(QStringLiteral("🗑️ [Ransomware] Activity log cleared"));
    m_reported.clear();
    m_suspiciousActivities.clear();
}

void RansomwareShield::startMonitoring()
{
    console(QStringLiteral("🛡️ [Ransomware] Shield ENABLED - Monitoring started"));
    m_monitoringTimer = m_time.every(pollIntervalMs, [this] { checkAllDirectories(); });
    checkAllDirectories();
}

// A poll already running still delivers its findings. The folder counts are kept too, so the first
// poll after switching on again compares with those from before the stop.
void RansomwareShield::stopMonitoring()
{
    console(QStringLiteral("🛑 [Ransomware] Shield DISABLED - Monitoring stopped"));
    m_monitoringTimer.reset();
}

void RansomwareShield::checkAllDirectories()
{
    // Polls never overlap: the folders' counts belong to one poll at a time, and a slow disk
    // must not pile up polls behind it.
    if (m_pollRunning)
        return;
    m_pollRunning = true;
    runInBackground([state = m_state, self = QPointer<RansomwareShield>(this)] {
        QList<Finding> findings = poll(*state);
        // Checked on the main thread, where the shield would be destroyed.
        onMain([self, findings = std::move(findings)] {
            if (self)
                self->applyPoll(findings);
        });
    });
}

// Reports a lasting finding once: seen in two polls running, it is recorded at the first. If it is
// absent from one poll and then returns, its key has been dropped and it goes to recordActivity
// again.
void RansomwareShield::applyPoll(const QList<Finding>& findings)
{
    m_pollRunning = false;
    QSet<QString> found;
    for (const Finding& finding : findings)
        found.insert(findingKey(finding));
    // A finding that this poll no longer sees may be recorded again when it returns.
    m_reported.intersect(found);
    for (const Finding& finding : findings) {
        const QString key = findingKey(finding);
        if (m_reported.contains(key))
            continue;
        // Remembered even if recordActivity then drops the finding as a repeat, so it is not
        // offered again while it lasts.
        m_reported.insert(key);
        recordActivity(finding);
    }
    emit pollFinished();
}

// A second filter after applyPoll's: a finding with the shown name and type of one of the five
// newest entries is dropped without count or alert. The folder is not compared, so one name found
// in two folders in the same poll can give a single entry.
void RansomwareShield::recordActivity(const Finding& finding)
{
    const QString shown = shownName(finding.fileName);
    const qsizetype newest = qMin<qsizetype>(5, m_suspiciousActivities.size());
    for (qsizetype i = 0; i < newest; ++i) {
        const SuspiciousActivity& recent = m_suspiciousActivities.at(i);
        if (recent.fileName == shown && recent.type == finding.type)
            return;
    }
    ++m_threatsBlocked;
    emit threatsBlockedChanged();
    const SuspiciousActivity activity{uuidText(), finding.type, shown, finding.reason, m_time.now(), true};
    m_suspiciousActivities.prepend(activity);
    m_suspiciousActivities.cut(listLimit);
    console(QStringList{QStringLiteral("🚨 [Ransomware] THREAT BLOCKED: ") + finding.type + QStringLiteral(" - ") + consoleName(finding.fileName),
                        QStringLiteral("   Reason: ") + finding.reason});
    postBlockedAlert(activity);
}

void RansomwareShield::postBlockedAlert(const SuspiciousActivity& activity)
{
    m_notifications.notify(QStringLiteral("🛡️ Ransomware Protection"),
                           QStringLiteral("Blocked: ") + activity.type + QLatin1Char('\n') + activity.fileName);
}
