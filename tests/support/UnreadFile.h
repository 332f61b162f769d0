#pragma once

#include "OtherUser.h"
#include "SparseFile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>

#include <sys/stat.h>

// A file whose content a scan does not read whole, of the kind a data row names:
//   "fifo"   a named pipe, which a scan never opens for reading;
//   "closed" plain words, unreadable to a scan that runs while an OtherUser::Acting lives (only
//            a test run as root has one: see canMake);
//   "long"   4 GiB taking no disk space, of which a scan limited to readLimit bytes reads the
//            first MiB.
// The file goes with the object.
class UnreadFile {
public:
    static constexpr qint64 readLimit = qint64(1) << 20;

    static bool canMake(const QString& kind) { return kind != QLatin1String("closed") || OtherUser::available(); }

    UnreadFile(const QString& kind, const QString& path)
        : m_path(path)
    {
        QDir().mkpath(QFileInfo(path).path());
        if (kind == QLatin1String("fifo")) {
            m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        } else if (kind == QLatin1String("closed")) {
            writeTestFile(path);
            m_made = true;
        } else {
            m_long.emplace(path, qint64(4) << 30);
            m_made = m_long->isHolding();
        }
    }
    ~UnreadFile()
    {
        m_long.reset();
        QFile::remove(m_path);
    }
    UnreadFile(const UnreadFile&) = delete;
    UnreadFile& operator=(const UnreadFile&) = delete;

    bool isMade() const { return m_made; }

private:
    QString m_path;
    std::optional<SparseFile> m_long;
    bool m_made = false;
};
