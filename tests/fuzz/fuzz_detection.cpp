// Feeds arbitrary names and bytes through the three content layers of the file scan.
//
// Input: a flags byte, a name length byte, the name, then the file's content.
//   flags bit 0: the file cannot be read (no content)
//   flags bit 1: the name is UTF-16 as it stands (lone surrogates included), not UTF-8
//   flags bit 2: the file system reports a size other than the content's
//   flags bit 3: the file is written to disk under the name's bytes (a slash or NUL taken as
//                "_"), listed from its folder and opened by the name the listing gave, as a
//                folder scan does; a listed file that cannot be opened is a fault

#include "engine/AdvancedThreatAnalyzer.h"
#include "engine/Heuristicsdatabase.h"
#include "engine/ScannedFile.h"
#include "engine/YARAStyleRuleEngine.h"
#include "platform/Console.h"
#include "platform/DirectoryListing.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString nameFrom(QByteArrayView bytes, bool utf16)
{
    if (!utf16)
        return QString::fromUtf8(bytes);
    QString name(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(name.data(), bytes.data(), size_t(name.size()) * sizeof(char16_t));
    return name;
}

// A single component the file system takes: any bytes but a slash and NUL, not "." or "..".
QByteArray componentFrom(QByteArrayView bytes)
{
    QByteArray name = bytes.toByteArray();
    name.replace('/', '_').replace('\0', '_');
    if (name.isEmpty() || name == "." || name == "..")
        name.prepend('n');
    return name;
}

// Writes the file, lists its folder and opens the one entry by the listing's bytes, as a folder
// scan does; the file is gone again afterwards.
ScannedFile listedFile(QByteArrayView nameBytes, QByteArrayView content)
{
    static QTemporaryDir folder;
    const QByteArray nativeFolder = QFile::encodeName(folder.path()) + '/';
    const QByteArray written = nativeFolder + componentFrom(nameBytes);
    const int fd = ::open(written.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, content.data(), size_t(content.size())) != content.size() || ::close(fd) != 0)
        __builtin_trap();
    const DirectoryListing listing = listDirectory(folder.path());
    if (!listing.ok || listing.entries.size() != 1)
        __builtin_trap();
    const DirectoryEntry& entry = listing.entries.first();
    ScannedFile file = ScannedFile::open(nativeFolder + entry.nativeName, folder.path() + QLatin1Char('/') + entry.name);
    ::unlink(written.constData());
    // Whatever its name, a regular file the listing gave is read; and its map outlives the unlink.
    if (!file.hasContent() || file.contentSize() != content.size())
        __builtin_trap();
    return file;
}

} // namespace

// libFuzzer's entry point, called by its name from the fuzzer's own main.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        setConsoleSink([](const QString&) {});
        return true;
    }();
    (void)quiet;
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    const std::size_t nameLength = std::min<std::size_t>(data[1], size - 2);
    const auto* bytes = reinterpret_cast<const char*>(data);
    const QString name = nameFrom(QByteArrayView(bytes + 2, qsizetype(nameLength)), flags & 2);
    const QByteArrayView content(bytes + 2 + nameLength, qsizetype(size - 2 - nameLength));
    const qint64 fileSize = (flags & 4) ? qint64(content.size()) * 997 : content.size();
    const QString path = QStringLiteral("/fuzz/") + name;

    const ScannedFile file = (flags & 8)   ? listedFile(QByteArrayView(bytes + 2, qsizetype(nameLength)), content)
                           : (flags & 1) ? ScannedFile::withoutContent(path, fileSize)
                                         : ScannedFile::fromBytes(path, content, fileSize);
    const HeuristicsDatabase heuristics;
    heuristics.checkFile(file.fileName());
    // Built once for the run, as the app builds them once: their tables never change.
    static const AdvancedThreatAnalyzer analyzer;
    static const YARAStyleRuleEngine ruleEngine;
    analyzer.analyzeFile(file);
    ruleEngine.matchRules(file);
    return 0;
}
