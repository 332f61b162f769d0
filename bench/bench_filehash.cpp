// SHA-256 of a large file, read in pieces, as the VirusTotal look-up does it, next to Qt's own
// SHA-256 over the same pieces. Prints MB/s for each; run from a Release build.
#include "engine/VirusTotalService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return (double(bytes) / 1e6) / (double(nanoseconds) / 1e9);
}

QString qtHash(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 read; (read = file.read(buffer.data(), buffer.size())) > 0;)
        hash.addData(QByteArrayView(buffer.constData(), read));
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 size = qint64(argc > 1 ? QByteArray(argv[1]).toLongLong() : 256) * 1024 * 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.bin"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(42);
        for (qint64 written = 0; written < size; written += chunk.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            file.write(chunk);
        }
    }
    // Warm the page cache so both read the same cached bytes.
    qtHash(path);

    QElapsedTimer timer;
    timer.start();
    const QString ours = VirusTotalService::sha256Hex(path).value_or(QString());
    const qint64 oursNs = timer.nsecsElapsed();
    timer.restart();
    const QString qts = qtHash(path);
    const qint64 qtNs = timer.nsecsElapsed();

    std::printf("file: %lld MiB\n", size / (1024 * 1024));
    std::printf("OpenSSL EVP SHA-256:     %8.1f MB/s\n", megabytesPerSecond(size, oursNs));
    std::printf("QCryptographicHash:      %8.1f MB/s\n", megabytesPerSecond(size, qtNs));
    std::printf("same digest: %s\n", ours == qts ? "yes" : "NO");
    return ours == qts ? 0 : 1;
}
