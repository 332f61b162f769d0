// Runs on a private session bus with an unlocked keyring of its own: every case talks to a
// real Secret Service, and checks the item the way another client (secret-tool) sees it.
#include "TestMain.h"
#include "TestPrinting.h"

#include "checks/model/VirusTotalKeyStore.h"
#include "platform/Console.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <numeric>

// Checks a store that keeps one VirusTotal key in the Secret Service and, on first use, moves an
// older key out of the settings. Cases seed the keyring or the settings, act through a
// VirusTotalKeyStore, and then look from outside with secret-tool or through a second store on the
// same keyring, so that a value merely held in memory does not pass for a stored one.
// ObservedStore stands in between where writes have to be counted or refused. The keyring and the
// settings are shared by the cases, so init has to empty both first.
Q_DECLARE_METATYPE(VirusTotalKeyStore::KeyProblem)

namespace {

const QString itemName = QStringLiteral("virustotal_api_key");

struct ToolResult {
    int exitCode = -1;
    QByteArray output;
};

ToolResult secretTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(10'000);
    // After a crash QProcess gives no meaningful exit code, so -1 is reported in its place.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAllStandardOutput()};
}

// What another program finds under the item's service, and under its account.
std::optional<QByteArray> lookUpBy(const QString& attribute)
{
    const ToolResult found = secretTool({QStringLiteral("lookup"), attribute, itemName});
    // A nonzero exit means nothing was found; an item that holds an empty text exits with 0 and
    // comes back as an empty array, so the two stay apart.
    if (found.exitCode != 0)
        return std::nullopt;
    return found.output;
}

// The real Secret Service seen through counters, optionally refusing every write: the one way
// to make a write fail while reads still work.
class ObservedStore final : public SecretStore {
public:
    explicit ObservedStore(bool refuseWrites = false)
        : m_refuseWrites(refuseWrites)
    {
    }
    Read read(const QString& name) override { return keyring().read(name); }
    bool write(const QString& name, const QString& label, const QByteArray& data) override
    {
        // Counted before the refusal is decided, so a refused attempt counts too: with
        // refuseWrites set, one call leaves writes at 1 and returns false without touching the
        // keyring.
        ++writes;
        return !m_refuseWrites && keyring().write(name, label, data);
    }
    Status remove(const QString& name) override { return keyring().remove(name); }

    std::atomic<int> writes = 0;

private:
    bool m_refuseWrites;
};

} // namespace

// QtTest runs the private slots as cases in the order they are declared, feeds a case from the
// slot of the same name ending in _data, and calls init again before each row. A row can therefore
// rely on starting with no keyring item and no settings entry.
class TestVirusTotalKeyStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void firstUseMovesSettingsEntry_data();
    void firstUseMovesSettingsEntry();
    void storedTextIsKeptExactly_data();
    void storedTextIsKeptExactly();
    void unusableKeysAreRefused_data();
    void unusableKeysAreRefused();
    void storeAndRemoveTakeEffectAtNextRead();
    void removeSucceedsWhenItemIsAlreadyGone();
    void unusableItemCountsAsNoKey_data();
    void unusableItemCountsAsNoKey();
    void failedMoveKeepsKeyForTheRun();
    void concurrentFirstUseMovesOnce();
    void keyNeverReachesAFileOrTheConsole();
};

void TestVirusTotalKeyStore::init()
{
    // Only failed stops the case: an item that was not there to remove is a normal start. Clearing
    // the settings as well keeps an entry left by an earlier row from being moved into the keyring
    // by the next.
    QVERIFY(keyring().remove(itemName) != SecretStore::Status::failed);
    SettingsStore::remove(itemName);
}

void TestVirusTotalKeyStore::firstUseMovesSettingsEntry_data()
{
    QTest::addColumn<QVariant>("inSettings"); // a text, or invalid for none
    QTest::addColumn<QVariant>("inKeyring");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("settings only") << QVariant("sk-legacy-1") << QVariant() << QVariant("sk-legacy-1");
    QTest::newRow("both: the keyring wins") << QVariant("sk-old") << QVariant("sk-new") << QVariant("sk-new");
    QTest::newRow("empty settings entry is a key") << QVariant("") << QVariant() << QVariant("");
    QTest::newRow("keyring only") << QVariant() << QVariant("sk-kept") << QVariant("sk-kept");
    QTest::newRow("neither") << QVariant() << QVariant() << QVariant();
}

void TestVirusTotalKeyStore::firstUseMovesSettingsEntry()
{
    QFETCH(QVariant, inSettings);
    QFETCH(QVariant, inKeyring);
    QFETCH(QVariant, expected);
    if (inSettings.isValid())
        SettingsStore::setValue(itemName, inSettings.toString());
    if (inKeyring.isValid())
        QVERIFY(keyring().write(itemName, QStringLiteral("test"), inKeyring.toString().toUtf8()));

    VirusTotalKeyStore store(keyring());
    const std::optional<QString> key = store.readKey();
    // Presence is compared before the text, since toString gives an empty text for an invalid
    // QVariant too and would hide the difference between no key and an empty one.
    QCOMPARE(key.has_value(), expected.isValid());
    if (key)
        QCOMPARE(*key, expected.toString());

    // Holds also where nothing was moved: with sk-old in the settings and sk-new in the keyring,
    // sk-new is returned and sk-old is dropped.
    QVERIFY(!SettingsStore::contains(itemName));
    const std::optional<QByteArray> byService = lookUpBy(QStringLiteral("service"));
    QCOMPARE(byService.has_value(), expected.isValid());
    if (byService) {
        QCOMPARE(*byService, expected.toString().toUtf8());
        QCOMPARE(lookUpBy(QStringLiteral("account")), byService);
    }

    // The next run finds the key where the move put it.
    QCOMPARE(VirusTotalKeyStore(keyring()).readKey(), key);
}

void TestVirusTotalKeyStore::storedTextIsKeptExactly_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  sk-blank ");
    QTest::newRow("a single blank") << QStringLiteral(" ");
    QTest::newRow("empty") << QString();
    QTest::newRow("other scripts") << QStringLiteral("ключ-ü-鍵");
    // Exactly maxKeyLength characters pass here and one more is refused in
    // unusableKeysAreRefused_data, which fixes the limit as inclusive.
    QTest::newRow("as long as allowed") << QString(VirusTotalKeyStore::maxKeyLength, QLatin1Char('k'));
    QTest::newRow("no-break space") << QStringLiteral("sk\u00a01");
}

void TestVirusTotalKeyStore::storedTextIsKeptExactly()
{
    QFETCH(QString, key);
    SettingsStore::setValue(itemName, QStringLiteral("sk-stale"));
    VirusTotalKeyStore store(keyring());
    // The stale entry is moved first, then replaced.
    QVERIFY(store.storeKey(key));
    QCOMPARE(store.readKey(), std::optional<QString>(key));
    QCOMPARE(lookUpBy(QStringLiteral("service")), std::optional<QByteArray>(key.toUtf8()));
    QVERIFY(!SettingsStore::contains(itemName));
    QCOMPARE(VirusTotalKeyStore(keyring()).readKey(), std::optional<QString>(key));
}

void TestVirusTotalKeyStore::unusableKeysAreRefused_data()
{
    using Problem = VirusTotalKeyStore::KeyProblem;
    QTest::addColumn<QString>("key");
    QTest::addColumn<Problem>("problem");
    QTest::newRow("CR LF header injection") << QStringLiteral("sk-1\r\nX-Other: 1") << Problem::controlCharacter;
    QTest::newRow("LF") << QStringLiteral("sk-1\n") << Problem::controlCharacter;
    // The length is given because a conversion up to the terminator would stop at the NUL: the 4
    // bytes are s, k, NUL and x.
    QTest::newRow("NUL") << QString::fromUtf8("sk\0x", 4) << Problem::controlCharacter;
    QTest::newRow("tab") << QStringLiteral("sk\t1") << Problem::controlCharacter;
    QTest::newRow("DEL") << QStringLiteral("sk\x7f") << Problem::controlCharacter;
    QTest::newRow("C1 next line") << QStringLiteral("sk\u0085") << Problem::controlCharacter;
    QTest::newRow("line separator") << QStringLiteral("sk-1\u2028") << Problem::lineSeparator;
    QTest::newRow("paragraph separator") << QStringLiteral("sk\u20291") << Problem::lineSeparator;
    QTest::newRow("zero-width space") << QStringLiteral("sk\u200b1") << Problem::formatCharacter;
    QTest::newRow("right-to-left override") << QStringLiteral("\u202esk1") << Problem::formatCharacter;
    QTest::newRow("soft hyphen") << QStringLiteral("sk\u00ad1") << Problem::formatCharacter;
    QTest::newRow("word joiner") << QStringLiteral("sk\u20601") << Problem::formatCharacter;
    QTest::newRow("byte order mark") << QStringLiteral("\ufeffsk1") << Problem::formatCharacter;
    // In UTF-16 this character is a surrogate pair, so a check that looked at one QChar at a time
    // would see two surrogates and no format character.
    QTest::newRow("language tag beyond the BMP") << QStringLiteral("sk1\U000E0001") << Problem::formatCharacter;
    QTest::newRow("one past the length cap")
        << QString(VirusTotalKeyStore::maxKeyLength + 1, QLatin1Char('k')) << Problem::tooLong;
    QTest::newRow("1 MB") << QString(1 << 20, QLatin1Char('k')) << Problem::tooLong;
}

void TestVirusTotalKeyStore::unusableKeysAreRefused()
{
    QFETCH(QString, key);
    QFETCH(VirusTotalKeyStore::KeyProblem, problem);
    QCOMPARE(VirusTotalKeyStore::keyProblem(key), problem);
    VirusTotalKeyStore store(keyring());
    // A good key goes in first so that the refusal can be shown to leave it alone, both as the
    // store reads it and as the keyring holds it.
    QVERIFY(store.storeKey(QStringLiteral("sk-good")));
    QVERIFY(!store.storeKey(key));
    QCOMPARE(store.readKey(), std::optional<QString>(QStringLiteral("sk-good")));
    QCOMPARE(lookUpBy(QStringLiteral("service")), std::optional<QByteArray>("sk-good"));
}

void TestVirusTotalKeyStore::storeAndRemoveTakeEffectAtNextRead()
{
    VirusTotalKeyStore store(keyring());
    // Reading before anything is stored matters: if the store remembers that there was no key,
    // storeKey has to replace that answer too.
    QCOMPARE(store.readKey(), std::nullopt);
    QVERIFY(store.storeKey(QStringLiteral("sk-first")));
    QCOMPARE(store.readKey(), std::optional<QString>(QStringLiteral("sk-first")));
    QVERIFY(store.storeKey(QStringLiteral("sk-second")));
    QCOMPARE(store.readKey(), std::optional<QString>(QStringLiteral("sk-second")));
    QCOMPARE(lookUpBy(QStringLiteral("account")), std::optional<QByteArray>("sk-second"));

    // A settings entry written behind the store's back is removed with the key.
    SettingsStore::setValue(itemName, QStringLiteral("sk-stray"));
    QVERIFY(store.removeKey());
    QCOMPARE(store.readKey(), std::nullopt);
    QVERIFY(!SettingsStore::contains(itemName));
    QCOMPARE(lookUpBy(QStringLiteral("service")), std::nullopt);
    QCOMPARE(VirusTotalKeyStore(keyring()).readKey(), std::nullopt);
}

void TestVirusTotalKeyStore::removeSucceedsWhenItemIsAlreadyGone()
{
    VirusTotalKeyStore store(keyring());
    QVERIFY(store.storeKey(QStringLiteral("sk-outside")));
    QCOMPARE(secretTool({QStringLiteral("clear"), QStringLiteral("service"), itemName}).exitCode, 0);
    QVERIFY(store.removeKey());
    QVERIFY(store.removeKey());
    QCOMPARE(store.readKey(), std::nullopt);
}

void TestVirusTotalKeyStore::unusableItemCountsAsNoKey_data()
{
    QTest::addColumn<QByteArray>("content");
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so this content cannot be decoded to a
    // text.
    QTest::newRow("not UTF-8") << QByteArray("sk-\xff\xfe");
    QTest::newRow("line break") << QByteArray("sk-1\r\nX-Other: 1");
    QTest::newRow("zero-width space") << QString(QStringLiteral("sk\u200b1")).toUtf8();
    QTest::newRow("longer than any key") << QByteArray(VirusTotalKeyStore::maxKeyLength + 1, 'k');
}

void TestVirusTotalKeyStore::unusableItemCountsAsNoKey()
{
    QFETCH(QByteArray, content);
    // Written past the key store, because storeKey refuses such texts and takes a QString, not raw
    // bytes.
    QVERIFY(keyring().write(itemName, QStringLiteral("outside"), content));
    VirusTotalKeyStore store(keyring());
    QCOMPARE(store.readKey(), std::nullopt);
    // The user can still replace it.
    QVERIFY(store.storeKey(QStringLiteral("sk-replacement")));
    QCOMPARE(VirusTotalKeyStore(keyring()).readKey(), std::optional<QString>(QStringLiteral("sk-replacement")));
}

void TestVirusTotalKeyStore::failedMoveKeepsKeyForTheRun()
{
    SettingsStore::setValue(itemName, QStringLiteral("sk-legacy-2"));
    {
        ObservedStore refusing(/*refuseWrites=*/true);
        VirusTotalKeyStore store(refusing);
        QCOMPARE(store.readKey(), std::optional<QString>(QStringLiteral("sk-legacy-2")));
        QCOMPARE(store.readKey(), std::optional<QString>(QStringLiteral("sk-legacy-2")));
        QCOMPARE(refusing.writes.load(), 1); // tried once per run, not at every read
        // After the failed write the settings hold the only lasting copy, so removing the entry
        // here would lose the key at the end of the run.
        QCOMPARE(SettingsStore::value(itemName).toString(), QStringLiteral("sk-legacy-2"));
        QCOMPARE(lookUpBy(QStringLiteral("service")), std::nullopt);
        QVERIFY(!store.storeKey(QStringLiteral("sk-new")));
        // A failed storeKey must not change what readKey gives: sk-new reached no lasting place,
        // so the old key stays in use.
        QCOMPARE(store.readKey(), std::optional<QString>(QStringLiteral("sk-legacy-2")));
    }
    // The next run tries again, and this time the move succeeds.
    VirusTotalKeyStore nextRun(keyring());
    QCOMPARE(nextRun.readKey(), std::optional<QString>(QStringLiteral("sk-legacy-2")));
    QVERIFY(!SettingsStore::contains(itemName));
    QCOMPARE(lookUpBy(QStringLiteral("service")), std::optional<QByteArray>("sk-legacy-2"));
}

void TestVirusTotalKeyStore::concurrentFirstUseMovesOnce()
{
    SettingsStore::setValue(itemName, QStringLiteral("sk-legacy-3"));
    ObservedStore counting;
    VirusTotalKeyStore store(counting);
    QList<int> callers(8);
    // The numbers 0 to 7 just give blockingMapped eight items to spread over the thread pool; the
    // lambda ignores them.
    std::iota(callers.begin(), callers.end(), 0);
    // blockingMapped returns after the last call has finished, so the lambda may hold store by
    // reference and the write counter is final when it is read.
    const QList<std::optional<QString>> keys =
        QtConcurrent::blockingMapped(callers, [&store](int) { return store.readKey(); });
    for (const std::optional<QString>& key : keys)
        QCOMPARE(key, std::optional<QString>(QStringLiteral("sk-legacy-3")));
    QCOMPARE(counting.writes.load(), 1);
    QVERIFY(!SettingsStore::contains(itemName));
}

void TestVirusTotalKeyStore::keyNeverReachesAFileOrTheConsole()
{
    const QString key = QStringLiteral("sk-secret-5e1f0c2b9a");
    // Started before the store exists, so it covers the construction, the write, the read and the
    // removal.
    ConsoleCapture capture;
    VirusTotalKeyStore store(keyring());
    QVERIFY(store.storeKey(key));
    QCOMPARE(VirusTotalKeyStore(keyring()).readKey(), std::optional<QString>(key));
    QCOMPARE(filesContaining(key.toUtf8()), QStringList());
    QVERIFY(store.removeKey());
    QCOMPARE(capture.lines(), QStringList());
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output is included below; without
// it the link would fail on the missing meta-object.
VENDRAKE_TEST_MAIN_CORE(TestVirusTotalKeyStore)
#include "tst_virustotalkeystore.moc"
