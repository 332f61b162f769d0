/*
 * Answers questions about the machine from text files below a root folder, and about the screen
 * from Qt. Nothing is cached: each query reads its source again, and the root is the only state.
 * What can't be read comes back as an empty string, a zero or no value, so callers see no errors.
 * CPU counts alone fall back to the running system, which ignores the root.
 */
#include "platform/DeviceInfo.h"

#include "platform/FileStart.h"
#include "platform/linux/ProcFiles.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include <unistd.h>

namespace {

// os-release holds a few short lines.
constexpr qint64 osReleaseLimit = 64 * 1024;
constexpr qsizetype osReleaseLineLimit = 4096;
// Whole seconds are exact in a double up to here (2^53, some 285 million years).
constexpr double longestUptime = 9007199254740992.0;

class LinuxDeviceInfo final : public DeviceInfo {
public:
    explicit LinuxDeviceInfo(const QString& root)
        : m_root(root)
    {
    }

    QString hostName() override { return procfiles::firstLine(path("proc/sys/kernel/hostname")).value_or(QString()); }

    QString machine() override { return procfiles::firstLine(path("proc/sys/kernel/arch")).value_or(QString()); }

    // The first file that opens decides, even if it holds no VERSION_ID; the result is then a
    // default Version. The second path is tried only when the first can't be opened.
    Version osVersion() override
    {
        // os-release is a shell-style file: VERSION_ID="12" or VERSION_ID=22.04.
        for (const char* candidate : {"etc/os-release", "usr/lib/os-release"}) {
            LineReader file(QFile::encodeName(path(candidate)), osReleaseLimit, osReleaseLineLimit);
            if (!file.isOpen())
                continue;
            Version version;
            QByteArray bytes;
            while (file.readLine(bytes)) {
                const QString line = QString::fromUtf8(bytes).trimmed();
                if (!line.startsWith(QLatin1String("VERSION_ID=")))
                    continue;
                // 11 is the length of "VERSION_ID=".
                QString value = line.mid(11);
                // The size check keeps a lone quote character from counting as both the opening
                // and the closing one.
                if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
                    && value.back() == value.front())
                    value = value.mid(1, value.size() - 2);
                // "22.04" splits into "22" and "04", giving 22, 4 and, since the third part is
                // absent, 0. Text that is no number also gives 0. Reading goes on, so a later
                // VERSION_ID line wins, as it would in a shell.
                const QStringList parts = value.split(QLatin1Char('.'));
                version.major = parts.value(0).toInt();
                version.minor = parts.value(1).toInt();
                version.patch = parts.value(2).toInt();
            }
            return version;
        }
        return {};
    }

    int activeProcessorCount() override
    {
        return cpus("sys/devices/system/cpu/online", _SC_NPROCESSORS_ONLN);
    }

    int processorCount() override { return cpus("sys/devices/system/cpu/present", _SC_NPROCESSORS_CONF); }

    double uptimeSeconds() override
    {
        const QString line = procfiles::firstLine(path("proc/uptime")).value_or(QString());
        const double seconds = line.section(QLatin1Char(' '), 0, 0).toDouble();
        // "nan", "inf" or a figure no clock reaches is no uptime: read as none, as a missing file.
        return std::isfinite(seconds) && seconds >= 0 && seconds <= longestUptime ? seconds : 0;
    }

    quint64 physicalMemory() override
    {
        const auto fields = procfiles::meminfo(path("proc/meminfo"));
        const auto total = fields.find(QStringLiteral("MemTotal"));
        return total == fields.end() ? 0 : total->second;
    }

    std::optional<ScreenFrame> mainScreen() override
    {
        // Only a GUI application has screens; a QCoreApplication (or none) means no screen.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return std::nullopt;
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        // Qt gives the geometry in device-independent pixels: 1920 wide at a ratio of 2 is 3840
        // physical pixels.
        const QRect frame = screen->geometry();
        return ScreenFrame{double(frame.width()), double(frame.height()), screen->devicePixelRatio()};
    }

private:
    // Relative paths must have no leading slash: QDir::filePath returns an absolute path
    // unchanged, which would bypass the root.
    QString path(const char* relative) const { return m_root.filePath(QString::fromLatin1(relative)); }

    int cpus(const char* list, int sysconfName) const
    {
        if (const auto line = procfiles::firstLine(path(list)))
            if (const auto count = procfiles::cpuListCount(*line))
                return *count;
        // sysconf answers -1 when it can't tell, which becomes 0 here.
        const long count = sysconf(sysconfName);
        return count > 0 ? int(count) : 0;
    }

    QDir m_root;
};

} // namespace

std::unique_ptr<DeviceInfo> DeviceInfo::createSystem(const QString& root)
{
    return std::make_unique<LinuxDeviceInfo>(root);
}
