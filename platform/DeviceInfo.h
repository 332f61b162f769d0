#pragma once

#include <QString>

#include <memory>
#include <optional>

// Facts about the machine, each read when asked.
class DeviceInfo {
public:
    struct Version {
        int major = 0;
        int minor = 0;
        int patch = 0;
    };
    // The main screen's frame in points and its device pixel ratio.
    struct ScreenFrame {
        double width = 0;
        double height = 0;
        double scale = 1;
    };

    virtual ~DeviceInfo() = default;

    // Empty when the machine has none.
    virtual QString hostName() = 0;
    // The kernel's name of the hardware ("x86_64"); empty when it gives none.
    virtual QString machine() = 0;
    // The operating system's version; parts it does not give are 0.
    virtual Version osVersion() = 0;
    virtual int activeProcessorCount() = 0;
    virtual int processorCount() = 0;
    // Finite and not negative; 0 when the machine does not tell.
    virtual double uptimeSeconds() = 0;
    // At most the largest signed 64-bit figure; 0 when the machine does not tell.
    virtual quint64 physicalMemory() = 0;
    // None without a screen (no display, or no GUI application).
    virtual std::optional<ScreenFrame> mainScreen() = 0;

    // Read below root ("/" on a running system): the host name and machine from
    // proc/sys/kernel, the version from etc/os-release, the processors from sys/devices/system/cpu,
    // the uptime and memory from proc; the screen from the GUI application.
    static std::unique_ptr<DeviceInfo> createSystem(const QString& root = QStringLiteral("/"));
};
