/*
 * Turns readings of the power sources into a charge level, a charging state and a list of rated
 * rows. attach() stores the sources and the clock and takes the first reading; later ones, from
 * the monitoring timer or the screen, go through the same updateBatteryInfo(). Level and state are
 * signalled only when they change, while the rows are replaced at each successful reading. The
 * static helpers hold the thresholds and wording of the ratings.
 */
#include "tools/system/model/BatteryCheckerViewModel.h"

#include "tools/system/model/ToolRows.h"


BatteryCheckerViewModel::BatteryCheckerViewModel(QObject* parent)
    : QObject(parent)
{
}

BatteryCheckerViewModel::BatteryCheckerViewModel(PowerSources& sources, TimeSource& time, QObject* parent)
    : QObject(parent)
{
    attach(sources, time);
}

BatteryCheckerViewModel::~BatteryCheckerViewModel() = default;

void BatteryCheckerViewModel::attach(PowerSources& sources, TimeSource& time)
{
    m_sources = &sources;
    m_time = &time;
    updateBatteryInfo();
}

// Both limits belong to the lower band: 20 is red, 21 and 50 are amber, 51 is green.
SystemTone::Tone BatteryCheckerViewModel::levelTone(int level)
{
    if (level <= 20)
        return SystemTone::dangerRed;
    return level <= 50 ? SystemTone::warningAmber : SystemTone::successGreen;
}

// The word is compared without regard to case. One that isn't recognised is shown as it came, with
// a neutral tone, rather than rated.
std::pair<QString, SystemTone::Tone> BatteryCheckerViewModel::healthStatus(const QString& health)
{
    const QString lower = health.toLower();
    if (lower == QLatin1String("good"))
        return {QStringLiteral("✅ Good"), SystemTone::successGreen};
    if (lower == QLatin1String("fair"))
        return {QStringLiteral("⚠️ Fair"), SystemTone::warningAmber};
    if (lower == QLatin1String("poor") || lower == QLatin1String("check battery"))
        return {QStringLiteral("❌ Poor"), SystemTone::dangerRed};
    return {QStringLiteral("ℹ️ ") + health, SystemTone::accentBlue};
}

// 299 cycles are still low, 300 to 799 moderate, and 800 or more high.
std::pair<QString, SystemTone::Tone> BatteryCheckerViewModel::cycleStatus(qint64 cycles)
{
    if (cycles <= 299)
        return {QStringLiteral("✅ Low"), SystemTone::successGreen};
    if (cycles <= 799)
        return {QStringLiteral("⚠️ Moderate"), SystemTone::warningAmber};
    return {QStringLiteral("❌ High"), SystemTone::dangerRed};
}

// Minutes are not padded, and hours are shown even when zero: 45 gives "0h 45m".
QString BatteryCheckerViewModel::timeText(qint64 minutes)
{
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

void BatteryCheckerViewModel::startMonitoring()
{
    // The signal depends on what start() reports, but the reading below is taken in either case,
    // so the screen needn't wait for a timer tick.
    if (m_monitor.start(m_time, intervalMs, this, [this] { updateBatteryInfo(); }))
        emit isMonitoringChanged();
    updateBatteryInfo();
}

void BatteryCheckerViewModel::stopMonitoring()
{
    if (m_monitor.stop())
        emit isMonitoringChanged();
}

void BatteryCheckerViewModel::setError(const QString& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void BatteryCheckerViewModel::updateBatteryInfo()
{
    // A model made by the protected constructor has no sources until attach() is called.
    if (!m_sources)
        return;
    const auto sources = m_sources->read();
    // Only the error text changes here: level, state and rows keep the values of the last
    // successful reading.
    if (!sources) {
        setError(QStringLiteral("No battery found (Desktop Mac or external power)"));
        return;
    }
    QList<RatedRow> rows;
    // With several sources, each one adds its rows, but level and state are single values, so the
    // last source that reports them decides.
    for (const PowerSourceDescription& source : *sources) {
        // A maximum below 1 is refused, which also rules out a division by zero.
        if (source.currentCapacity && source.maxCapacity && *source.maxCapacity >= 1) {
            // Multiplying before dividing keeps the precision, and the fraction is dropped: 2 of 3
            // gives 66.
            const int level = int(*source.currentCapacity * 100 / *source.maxCapacity);
            const SystemTone::Tone tone = levelTone(level);
            // The tone is compared too because the model starts at level 0 with a green tone: a
            // first reading of 0 leaves the level as it is but must still announce the change to
            // red.
            if (level != m_level || tone != m_tone) {
                m_level = level;
                m_tone = tone;
                emit batteryLevelChanged();
            }
        }
        if (source.isCharging) {
            const QString state = *source.isCharging ? QStringLiteral("Charging") : QStringLiteral("On Battery");
            // The text is compared as well, since a first reading of "On Battery" leaves the flag
            // false but replaces "Unknown".
            if (*source.isCharging != m_isCharging || state != m_state) {
                m_isCharging = *source.isCharging;
                m_state = state;
                emit batteryStateChanged();
            }
        }
        appendRows(source, rows);
    }
    m_items.reset(rows);
    setError(QString());
}

void BatteryCheckerViewModel::appendRows(const PowerSourceDescription& source, QList<RatedRow>& rows)
{
    using namespace toolrows;
    if (source.powerSourceState) {
        // Any state other than exactly "AC Power" is shown as battery.
        const bool mains = *source.powerSourceState == QLatin1String("AC Power");
        rows << ratedRow(QStringLiteral("Power Source"), mains ? QStringLiteral("AC Power") : QStringLiteral("Battery"),
                         mains ? QStringLiteral("🔌") : QStringLiteral("🔋"),
                         mains ? SystemTone::successGreen : SystemTone::accentBlue);
    }
    if (source.batteryHealth) {
        const auto [status, tone] = healthStatus(*source.batteryHealth);
        rows << ratedRow(QStringLiteral("Battery Health"), capitalisedWords(*source.batteryHealth), status, tone);
    }
    if (source.cycleCount) {
        const auto [status, tone] = cycleStatus(*source.cycleCount);
        rows << ratedRow(QStringLiteral("Cycle Count"), QString::number(*source.cycleCount), status, tone);
    }
    // At most one time row is added, and time to empty goes first. Zero or less counts as no
    // estimate, so it falls through to the time to full.
    if (source.timeToEmptyMinutes && *source.timeToEmptyMinutes > 0)
        rows << ratedRow(QStringLiteral("Time Remaining"), timeText(*source.timeToEmptyMinutes), QStringLiteral("⏱️"),
                         SystemTone::accentBlue);
    else if (source.timeToFullMinutes && *source.timeToFullMinutes > 0)
        rows << ratedRow(QStringLiteral("Time to Full"), timeText(*source.timeToFullMinutes), QStringLiteral("⚡️"),
                         SystemTone::successGreen);
    // Millivolts become volts with two decimals: 11400 gives "11.40 V".
    if (source.voltageMillivolts)
        rows << ratedRow(QStringLiteral("Voltage"), QString::asprintf("%.2f V", double(*source.voltageMillivolts) / 1000.0),
                         QStringLiteral("⚡️"), SystemTone::accentCyan);
}
