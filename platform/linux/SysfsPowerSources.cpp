/*
 * Describes the machine's batteries from two sources: the attribute files of a sysfs folder with
 * one subfolder per supply, and UPower on the system bus for the remaining times. A read first
 * sorts the supplies into mains and batteries, since the mains state goes into the description of
 * each battery. Then it asks UPower once and joins the answers to the batteries by sysfs name.
 * Nothing is kept between reads, and whatever a source does not supply is left unset, so a failing
 * UPower costs the times but not the batteries.
 */
#include "platform/PowerSources.h"

#include "platform/linux/ProcFiles.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QHash>
#include <QVariantMap>

namespace {

// A blocked main thread is what the user sees when UPower hangs: every call gives up quickly.
constexpr int busTimeoutMs = 500;
const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerDevice = QStringLiteral("org.freedesktop.UPower.Device");

// A sysfs attribute is at most a page.
constexpr qint64 attributeLimit = 4096;

// A missing, unreadable or oversized file gives the same empty string as an empty one, so callers
// test for emptiness. Trimming drops the newline that would otherwise break the comparisons with
// words such as "Battery".
QString attribute(const QDir& supply, const char* name)
{
    return QString::fromUtf8(procfiles::contents(supply.filePath(QString::fromLatin1(name)), attributeLimit).value_or(QByteArray()))
        .trimmed();
}

// The kernel keeps every power-supply figure in an int: anything beyond is no reading.
std::optional<qint64> number(const QDir& supply, const char* name)
{
    // An empty string does not parse, so a missing attribute comes out as none rather than as 0.
    bool ok = false;
    const int value = attribute(supply, name).toInt(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The times UPower has for each battery, by the battery's sysfs name.
struct Times {
    // Unset when UPower gave no positive figure.
    std::optional<qint64> toEmptySeconds;
    std::optional<qint64> toFullSeconds;
};

// Returns an empty map on an error or a timeout. The caller then reads the kind as 0 and skips the
// device.
QVariantMap deviceProperties(QDBusConnection& bus, const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(upowerService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    // GetAll takes the name of the interface whose properties are wanted.
    call << upowerDevice;
    const QDBusMessage reply = bus.call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

// Blocks for one call to list the devices and one more for each of them, so three devices mean
// four calls, each with its own time limit. Any failure to list them gives an empty hash.
QHash<QString, Times> upowerTimes()
{
    QHash<QString, Times> times;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return times;
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(upowerService, QStringLiteral("/org/freedesktop/UPower"),
                                                                       upowerService, QStringLiteral("EnumerateDevices")),
                                        QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return times;
    const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
    QList<Times> unnamed;
    for (const QDBusObjectPath& path : paths) {
        const QVariantMap properties = deviceProperties(bus, path.path());
        // Kind 2 is the machine's own battery; a mouse or a phone is another kind.
        if (properties.value(QStringLiteral("Type")).toUInt() != 2)
            continue;
        Times entry;
        // A missing property converts to 0, which the tests below treat like any other time that
        // is not positive: not known.
        const qint64 toEmpty = properties.value(QStringLiteral("TimeToEmpty")).toLongLong();
        const qint64 toFull = properties.value(QStringLiteral("TimeToFull")).toLongLong();
        if (toEmpty > 0)
            entry.toEmptySeconds = toEmpty;
        if (toFull > 0)
            entry.toFullSeconds = toFull;
        // The path may be a bare name or a full one; the last component is the key in both cases,
        // so a path ending in "/BAT0" and plain "BAT0" both match the folder BAT0.
        const QString nativePath = properties.value(QStringLiteral("NativePath")).toString();
        if (nativePath.isEmpty())
            unnamed << entry;
        else
            times.insert(QDir(nativePath).dirName(), entry);
    }
    // Without names to match, a single battery on either side is still the same battery.
    if (times.isEmpty() && unnamed.size() == 1)
        times.insert(QString(), unnamed.constFirst());
    return times;
}

class SysfsPowerSources final : public PowerSources {
public:
    explicit SysfsPowerSources(QString root)
        : m_root(std::move(root))
    {
    }

    std::optional<QList<PowerSourceDescription>> read() override
    {
        // No folder means no answer at all, while a folder without batteries gives an empty list.
        const QDir root(m_root);
        if (!root.exists())
            return std::nullopt;
        const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        QStringList batteries;
        bool hasMains = false;
        bool mainsOnline = false;
        for (const QString& name : names) {
            const QDir supply(root.filePath(name));
            const QString type = attribute(supply, "type");
            if (type == QLatin1String("Mains") || type == QLatin1String("USB")) {
                hasMains = true;
                // One supply that is online is enough; an unreadable "online" counts as offline.
                mainsOnline = mainsOnline || number(supply, "online").value_or(0) == 1;
            } else if (type == QLatin1String("Battery") && attribute(supply, "scope") != QLatin1String("Device")) {
                batteries << name;
            }
        }
        QList<PowerSourceDescription> sources;
        if (batteries.isEmpty())
            return sources;
        // Asked after the early return above, so a machine without batteries never waits on the
        // bus.
        const QHash<QString, Times> times = upowerTimes();
        for (const QString& name : batteries) {
            const QDir supply(root.filePath(name));
            PowerSourceDescription source = describe(supply, hasMains, mainsOnline);
            // The unnamed entry is a fallback for a lone battery; with two or more it could belong
            // to either, so unmatched ones get no times.
            const Times time = times.value(name, batteries.size() == 1 ? times.value(QString()) : Times{});
            // Whole minutes, rounded down: 5430 seconds become 90.
            if (time.toEmptySeconds)
                source.timeToEmptyMinutes = *time.toEmptySeconds / 60;
            if (time.toFullSeconds)
                source.timeToFullMinutes = *time.toFullSeconds / 60;
            sources << source;
        }
        return sources;
    }

private:
    static PowerSourceDescription describe(const QDir& supply, bool hasMains, bool mainsOnline)
    {
        PowerSourceDescription source;
        // Energy (µWh) where the battery reports it, charge (µAh) otherwise, the kernel's own
        // percentage as the last resort.
        for (const auto& [now, full] : {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
            // Both figures must come from the same pair, as a ratio of energy to charge would mean
            // nothing. A reading of 0 still counts, so an empty battery does not fall through to
            // the next pair.
            const auto current = number(supply, now);
            const auto max = number(supply, full);
            if (current && max) {
                source.currentCapacity = current;
                source.maxCapacity = max;
                break;
            }
        }
        if (!source.currentCapacity) {
            if (const auto percent = number(supply, "capacity")) {
                // The percentage is put on the same footing as the pairs above: 57 becomes 57 out
                // of 100.
                source.currentCapacity = percent;
                source.maxCapacity = 100;
            }
        }
        // Any other status, such as "Unknown", leaves isCharging untouched.
        const QString status = attribute(supply, "status");
        if (status == QLatin1String("Charging"))
            source.isCharging = true;
        else if (status == QLatin1String("Discharging") || status == QLatin1String("Not charging") || status == QLatin1String("Full"))
            source.isCharging = false;
        // A machine without a mains supply of its own in the list still tells by the battery.
        const bool onMains = hasMains ? mainsOnline : status == QLatin1String("Charging") || status == QLatin1String("Full")
                                                            || status == QLatin1String("Not charging");
        // Where a mains supply is listed, its state decides whatever the battery says. With
        // neither mains nor a status there is nothing to judge by, and the state stays unset.
        if (hasMains || !status.isEmpty())
            source.powerSourceState = onMains ? QStringLiteral("AC Power") : QStringLiteral("Battery Power");
        const QString health = attribute(supply, "health");
        if (!health.isEmpty())
            source.batteryHealth = health;
        source.cycleCount = number(supply, "cycle_count");
        // The kernel reports microvolts: 12345678 becomes 12345 millivolts.
        if (const auto microvolts = number(supply, "voltage_now"))
            source.voltageMillivolts = *microvolts / 1000;
        return source;
    }

    QString m_root;
};

} // namespace

// The path must be the folder that directly holds the supplies, since read() lists its children as
// they are.
std::unique_ptr<PowerSources> PowerSources::createSystem(const QString& sysfsRoot)
{
    return std::make_unique<SysfsPowerSources>(sysfsRoot);
}
