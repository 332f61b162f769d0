/*
 * Tests the byte-level routines first on bytes in memory: entropy, UTF-8 validity, literal search
 * and path extensions. Then it writes temporary files, opens them as ScannedFile, and in several
 * checks compares the answers with what those same routines give for the same bytes. Most tests
 * are data-driven: a _data function fills named columns, and the test of the same name runs once
 * per row and fetches the columns by those names. UTF-8 and literal searches are also run piece by
 * piece, and must agree with the run over the whole content.
 */
#include "TestMain.h"

#include "engine/LiteralSearch.h"
#include "engine/ScannedFile.h"
#include "engine/ShannonEntropy.h"
#include "engine/Utf8.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#include <cmath>

namespace {

// As many literals as a set holds, each starting with its own byte, literal 63 with the
// highest: "0~", "1~", … "o~".
QList<QByteArray> fullSetOfLiterals()
{
    // Literal i sets bit i of a search result. '0' + 63 is 'o', which is below '~', so '~' never
    // begins a literal and first bytes stay distinct.
    QList<QByteArray> literals;
    for (qsizetype i = 0; i < LiteralSet::capacity; ++i)
        literals << QByteArray(1, char('0' + i)) + '~';
    return literals;
}

} // namespace

// Qt Test runs the private slots in the order declared, and uses those ending in _data only to
// supply rows. Q_OBJECT in a .cpp file is why the moc output is included at the end, after the
// class.
class TestScannedFile : public QObject {
    Q_OBJECT

private slots:
    void shannonEntropy_data();
    void shannonEntropy();
    void utf8Validity_data();
    void utf8Validity();
    void literalSearch_data();
    void literalSearch();
    void literalSearchInAFullSet_data();
    void literalSearchInAFullSet();
    void literalSetRefusesMoreThanItHolds();
    void pathExtension_data();
    void pathExtension();
    void openedFileGivesItsFacts();
    void factsOfALargeFileComeFromOnePass_data();
    void factsOfALargeFileComeFromOnePass();
    void factsOfAFileCutShortAreThoseOfNoContent();
};

void TestScannedFile::shannonEntropy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("entropy");
    // 768 bytes with each value three times: a share of 3/768 = 1/256 each, hence exactly 8 bits.
    QByteArray everyValue;
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value)
            everyValue.append(char(value));
    }
    // 256 bytes with each of 128 values twice: a share of 1/128 each, hence 7 bits.
    QByteArray halfTheValues;
    for (int value = 0; value < 128; ++value)
        halfTheValues.append(char(value)).append(char(value));
    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("one value") << QByteArray(1000, 'a') << 0.0;
    QTest::newRow("two values evenly") << QByteArray("abababab") << 1.0;
    // The comparison is exact, so this expression has to round to the same double as the computed
    // sum. Reordering its terms could change the last bit.
    QTest::newRow("uneven") << QByteArray("aab") << -(2.0 / 3 * std::log2(2.0 / 3) + 1.0 / 3 * std::log2(1.0 / 3));
    QTest::newRow("128 values evenly") << halfTheValues << 7.0;
    QTest::newRow("every value evenly") << everyValue << 8.0;
}

// The slot hides the free function of the same name inside the class, so the call needs its
// leading ::.
void TestScannedFile::shannonEntropy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, entropy);
    // Exactly, not nearly: the rules test their bounds inclusively, so 8.0 must come out as 8.0.
    const double computed = ::shannonEntropy(bytes);
    // 17 significant digits tell any two doubles apart, so a failure in the last bit still shows
    // in the message.
    QVERIFY2(computed == entropy, qPrintable(QString::number(computed, 'g', 17)));
}

void TestScannedFile::utf8Validity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    // The length is given because the constructor would otherwise stop at the NUL and test only
    // "abc".
    QTest::newRow("ASCII with NUL") << QByteArray("abc\0def", 7) << true;
    QTest::newRow("two, three and four bytes") << QByteArray("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80") << true;
    QTest::newRow("highest value U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    // Would decode to U+110000, one past the highest code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    // Decodes to 0x2F, which fits in one byte; the longer form must be refused even though its
    // value is harmless.
    QTest::newRow("overlong two bytes") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
    // Would decode to U+D800, which is reserved for UTF-16 and not allowed in UTF-8.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("stray continuation") << QByteArray("abc\x80") << false;
    // 0xE2 announces three bytes, but only two are there.
    QTest::newRow("cut short at the end") << QByteArray("abcdefgh\xE2\x82") << false;
    QTest::newRow("bad byte after a long ASCII run") << QByteArray(4096, 'a') + QByteArray("\xFF") << false;
}

void TestScannedFile::utf8Validity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(isValidUtf8(bytes), valid);
    // Checked piece by piece, sequences that cross a piece's end included.
    for (const qsizetype piece : {1, 2, 3, 7, 16}) {
        // The offset checked so far, carried from call to call; a negative value means invalid and
        // ends the loop. Empty input skips the loop and stays at 0, which counts as valid.
        qsizetype next = 0;
        for (qsizetype from = 0; from < bytes.size() && next >= 0; from += piece) {
            // A piece whose end next has already reached needs no call, as when a sequence begun
            // earlier was followed across that end.
            if (next < from + piece)
                next = validUtf8Until(bytes, next, qMin(bytes.size(), from + piece));
        }
        QCOMPARE(next >= 0, valid);
    }
}

void TestScannedFile::literalSearch_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint64>("found");
    const QByteArray padding(31, 'z');
    QTest::newRow("none") << QByteArray("nothing to see here") << quint64(0);
    // Bits follow the order of the set in the test: bit 0 is VirtualAlloc, bit 1 WinExec, bit 2
    // "!".
    QTest::newRow("at the very start") << QByteArray("VirtualAlloc and more") << quint64(0b001);
    QTest::newRow("ending the content") << padding + "WinExec" << quint64(0b010);
    QTest::newRow("cut off by the end") << padding + "WinExe" << quint64(0);
    // The literal takes offsets 13 to 24, so it starts before offset 16 and ends after it.
    QTest::newRow("across a 16-byte block") << QByteArray(13, ' ') + "VirtualAlloc" << quint64(0b001);
    // The partial "WinExe" runs straight into VirtualAlloc; the false start must not hide the real
    // match behind it.
    QTest::newRow("a literal inside another") << QByteArray("xxWinExecWinExeVirtualAllocWin") << quint64(0b011);
    QTest::newRow("case matters") << QByteArray("virtualalloc WINEXEC") << quint64(0);
    QTest::newRow("one-byte literal") << QByteArray("tail!") << quint64(0b100);
}

void TestScannedFile::literalSearch()
{
    QFETCH(QByteArray, content);
    QFETCH(quint64, found);
    const LiteralSet set({"VirtualAlloc", "WinExec", "!"});
    QCOMPARE(set.find(content), found);
    // Searched piece by piece, literals that cross a piece's end included.
    for (const qsizetype piece : {1, 5, 16, 17}) {
        // Bits found so far are handed to the next call, which adds its own. Each call gets the
        // whole content plus a range, since with pieces of one byte no piece could hold "WinExec"
        // by itself.
        quint64 inPieces = 0;
        for (qsizetype from = 0; from < content.size(); from += piece)
            inPieces = set.find(content, from, qMin(content.size(), from + piece), inPieces);
        QCOMPARE(inPieces, found);
    }
    // Searched together with another set, each set's bits come out as its own.
    const LiteralSet other({"WinExec", "ShellExecute"});
    // WinExec is bit 1 in set but bit 0 in other, so the joined bits cannot be handed to both
    // unchanged.
    const JoinedLiterals joined({&other, &set});
    QCOMPARE(joined.foundIn(set, joined.set().find(content)), std::optional<quint64>(found));
    QCOMPARE(joined.foundIn(other, joined.set().find(content)), std::optional<quint64>(other.find(content)));
    // A set that was not joined gives nullopt rather than 0, which keeps "not searched for" apart
    // from "not found".
    QCOMPARE(joined.foundIn(LiteralSet({"WinExec"}), 0), std::nullopt);
}

void TestScannedFile::literalSearchInAFullSet_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint64>("found");
    const QList<QByteArray> literals = fullSetOfLiterals();
    const QByteArray all = literals.join(' ');
    // The cast comes before the shift because a plain int 1 cannot be shifted by 63.
    const quint64 top = quint64(1) << 63;
    QTest::newRow("none") << QByteArray(40, 'z') << quint64(0);
    QTest::newRow("the first") << QByteArray("0~") << quint64(1);
    QTest::newRow("the last alone") << QByteArray("o~") << top;
    // 'o' lands at offset 15 and '~' at 16.
    QTest::newRow("the last across a 16-byte block") << QByteArray(15, ' ') + "o~" << top;
    QTest::newRow("the last ending a long content") << QByteArray(100, 'z') + "o~" << top;
    QTest::newRow("every one") << all << ~quint64(0);
    // Dropping the last two bytes of all removes "o~", which is put in front instead, so bit 63 is
    // found before the lower ones.
    QTest::newRow("every one, the last first") << "o~" + all.left(all.size() - 2) << ~quint64(0);
    QTest::newRow("all but the last") << all.left(all.size() - 2) << ~top;
}

void TestScannedFile::literalSearchInAFullSet()
{
    QFETCH(QByteArray, content);
    QFETCH(quint64, found);
    const LiteralSet set(fullSetOfLiterals());
    QCOMPARE(set.size(), LiteralSet::capacity);
    QCOMPARE(set.find(content), found);
}

void TestScannedFile::literalSetRefusesMoreThanItHolds()
{
    // The refusal stops the program, so it is watched from outside: the helper builds a set
    // one literal over and must not get to return.
    QProcess helper;
    // Runs in the child process before the helper starts, so the limit leaves the test program
    // itself alone.
    helper.setChildProcessModifier([] {
        const rlimit noCoreFile {0, 0};
        setrlimit(RLIMIT_CORE, &noCoreFile);
    });
    helper.start(QStringLiteral(OVERFULL_LITERAL_SET));
    QVERIFY2(helper.waitForFinished(60'000), qPrintable(helper.errorString()));
    const QByteArray errors = helper.readAllStandardError();
    // CrashExit means ended by a signal; a helper that merely returned an error code would fail
    // here. The message check after it rules out a crash for some other reason.
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    QVERIFY2(errors.contains("65 literals given, but a set holds at most 64"), errors.constData());
}

void TestScannedFile::pathExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "photo.JPG" << "JPG";
    QTest::newRow("last dot wins") << "archive.tar.gz" << "gz";
    QTest::newRow("none") << "README" << "";
    // The extension comes without its dot, so a name ending in a dot gives the same empty result
    // as one with no dot.
    QTest::newRow("ends in a dot") << "file." << "";
    QTest::newRow("hidden file") << ".bashrc" << "bashrc";
}

void TestScannedFile::pathExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QCOMPARE(::pathExtension(name), extension);
}

void TestScannedFile::openedFileGivesItsFacts()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("tool.exe"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 2 + 600 + 14 = 616 bytes, more than the 512 that leadingBytes() is expected to return, so
    // the cut is tested too.
    const QByteArray content = "MZ" + QByteArray(600, 'a') + "GetProcAddress";
    file.write(content);
    file.close();

    const ScannedFile scanned = ScannedFile::open(dir.filePath("tool.exe"));
    QCOMPARE(scanned.fileName(), QStringLiteral("tool.exe"));
    QVERIFY(scanned.hasContent());
    QCOMPARE(scanned.fileSize(), content.size());
    QCOMPARE(scanned.contentSize(), content.size());
    QCOMPARE(scanned.leadingBytes(), content.left(512));
    QCOMPARE(scanned.entropy(), ::shannonEntropy(content));
    QVERIFY(scanned.isValidUtf8());
    QCOMPARE(scanned.findLiterals(LiteralSet({"GetProcAddress", "WinExec"})), quint64(0b01));

    // A folder opens without content. Its entropy is 0, yet it does not count as valid UTF-8,
    // unlike an empty byte array passed to the free function.
    const ScannedFile folder = ScannedFile::open(dir.path());
    QVERIFY(!folder.hasContent());
    QCOMPARE(folder.entropy(), 0.0);
    QVERIFY(!folder.isValidUtf8());
}

void TestScannedFile::factsOfALargeFileComeFromOnePass_data()
{
    // Larger than the pieces the facts are worked out in, with what they look for across the
    // pieces' ends.
    QTest::addColumn<QByteArray>("content");
    // Has to match the piece size used for scanning; with another size these rows could pass
    // without crossing a piece's end.
    const qsizetype piece = 256 * 1024;
    QByteArray crossing(3 * piece, 'a');
    // "Virtu" ends the first piece and "alAlloc" begins the second. Each replacement is as long as
    // what it replaces, so later offsets stay right.
    crossing.replace(piece - 5, 12, "VirtualAlloc");
    crossing.replace(2 * piece - 1, 3, "\xE2\x82\xAC"); // the euro sign across the second end
    QByteArray notText = crossing;
    notText[2 * piece + 100] = '\xFF';
    QByteArray textLate = crossing;
    textLate.replace(3 * piece - 10, 7, "WinExec");
    QTest::newRow("text with a literal across a piece's end") << crossing;
    QTest::newRow("not UTF-8 in a later piece") << notText;
    QTest::newRow("a literal in the last piece") << textLate;
}

void TestScannedFile::factsOfALargeFileComeFromOnePass()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile file(dir.filePath("large.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    const LiteralSet apis({"VirtualAlloc", "WinExec"});
    // WinExec is in both sets on purpose: one match must show up in the answers for both.
    const LiteralSet signatures({"BITCOIN", "WinExec"});
    const JoinedLiterals joined({&apis, &signatures});
    ScannedFile scanned = ScannedFile::open(dir.filePath("large.bin"));
    // Set before the first fact is asked for, so the joined sets can be searched in that same
    // pass. Sets, joined and scanned are declared in this order so that scanned is destroyed
    // first.
    scanned.searchTogether(&joined);
    QCOMPARE(scanned.entropy(), ::shannonEntropy(content));
    QCOMPARE(scanned.isValidUtf8(), isValidUtf8(content));
    QCOMPARE(scanned.findLiterals(apis), apis.find(content));
    QCOMPARE(scanned.findLiterals(signatures), signatures.find(content));
    // A set searched apart from the others.
    const LiteralSet alone({"VirtualAlloc"});
    QCOMPARE(scanned.findLiterals(alone), alone.find(content));
}

void TestScannedFile::factsOfAFileCutShortAreThoseOfNoContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shrinking.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Large enough to be mapped rather than read.
    file.write(QByteArray(MappedFile::readLimit * 2, 'a') + "BITCOIN");
    file.close();

    const ScannedFile scanned = ScannedFile::open(path);
    QVERIFY(scanned.hasContent());
    // Cuts the file after opening but before any fact is asked for. Touching mapped pages past a
    // file's new end raises SIGBUS, so the calls below must survive that and answer as for no
    // content.
    QVERIFY(QFile::resize(path, 0));
    QCOMPARE(scanned.entropy(), 0.0);
    QVERIFY(!scanned.isValidUtf8());
    QCOMPARE(scanned.findLiterals(LiteralSet({"BITCOIN"})), quint64(0));
}

VENDRAKE_TEST_MAIN_CORE(TestScannedFile)
#include "tst_scannedfile.moc"
