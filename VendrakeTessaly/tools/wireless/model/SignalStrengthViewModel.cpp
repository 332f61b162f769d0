/*
 * Turns readings of the Wi-Fi link into rated rows and headline values. startMonitoring asks for
 * one reading at once and then lets a repeating timer call updateSignalInfo; each call queries the
 * interface in the background and comes back to the main thread, where publishReading or
 * publishError applies the outcome. The run number ties this together: starting and stopping both
 * raise it, and a reading that carries an older number is dropped.
 */
#include "tools/wireless/model/SignalStrengthViewModel.h"

#include "platform/MainThread.h"
#include "platform/Uuid.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

// The time source is kept as a plain pointer and not owned, so it has to outlive its use here.
SignalStrengthViewModel::SignalStrengthViewModel(std::shared_ptr<WifiInterface> wifi, TimeSource& time, QObject* parent)
    : QObject(parent)
    , m_wifi(std::move(wifi))
    , m_time(&time)
{
}

// Neither the interface nor the time source is set yet: attach() must come before the first
// reading or start.
SignalStrengthViewModel::SignalStrengthViewModel(QObject* parent)
    : QObject(parent)
    , m_time(nullptr)
{
}

void SignalStrengthViewModel::attach(std::shared_ptr<WifiInterface> wifi, TimeSource& time)
{
    // A running timer belongs to the earlier time source, so the services may be set only while
    // none exists.
    Q_ASSERT(!m_timer);
    m_wifi = std::move(wifi);
    m_time = &time;
}

SignalStrengthViewModel::~SignalStrengthViewModel()
{
    // The timer's callback holds a bare this, so the timer is dropped before the object goes.
    stopMonitoring();
}

int SignalStrengthViewModel::percentageFor(int rssi)
{
    // Linear between -100 dBm (0%) and -50 dBm (100%), clamped outside that: -67 gives 2 * -67 +
    // 200 = 66.
    return std::clamp(2 * rssi + 200, 0, 100);
}

SignalStrengthViewModel::Quality SignalStrengthViewModel::signalQualityFor(int rssi)
{
    // Tested from the strongest down, so each step needs only its lower bound, which belongs to
    // the better word: -67 is "Good", -68 is "Fair".
    if (rssi >= -50)
        return {QStringLiteral("Excellent"), ToolColour::successGreen};
    if (rssi >= -60)
        return {QStringLiteral("Very Good"), ToolColour::successGreen};
    if (rssi >= -67)
        return {QStringLiteral("Good"), ToolColour::warningAmber};
    if (rssi >= -70)
        return {QStringLiteral("Fair"), ToolColour::warningAmber};
    if (rssi >= -80)
        return {QStringLiteral("Weak"), ToolColour::dangerRed};
    return {QStringLiteral("Very Weak"), ToolColour::dangerRed};
}

QString SignalStrengthViewModel::rateText(double megabits)
{
    QString text = QString::number(megabits, 'g', QLocale::FloatingPointShortest);
    // A whole number such as 866 comes out without a point and gets ".0". Exponent form is left
    // alone, since a fraction after the exponent would no longer read back as a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Builds the rows in a fixed order: five, and a sixth for the channel when its band is known.
QList<SignalMetric> SignalStrengthViewModel::metricsFor(const WifiLink& link)
{
    const int rssi = link.network.rssi;
    const Quality quality = signalQualityFor(rssi);
    const QString unknown = QStringLiteral("Unknown");
    QList<SignalMetric> rows;
    const auto add = [&rows](const QString& label, const QString& value, const QString& status, ToolColour color) {
        rows.append({uuidText(), label, value, status, color});
    };

    add(QStringLiteral("RSSI"), QStringLiteral("%1 dBm").arg(rssi), quality.word, quality.color);
    add(QStringLiteral("Signal"), QStringLiteral("%1%").arg(percentageFor(rssi)), quality.word, quality.color);
    // Without the driver's noise figure there is nothing honest to show for noise or SNR.
    if (const auto noise = link.noise) {
        // The bounds are strict, and lower is better: -91 is "Low", -90 is "Moderate", -75 is
        // "High".
        if (*noise < -90)
            add(QStringLiteral("Noise"), QStringLiteral("%1 dBm").arg(*noise), QStringLiteral("Low"), ToolColour::successGreen);
        else if (*noise < -75)
            add(QStringLiteral("Noise"), QStringLiteral("%1 dBm").arg(*noise), QStringLiteral("Moderate"), ToolColour::warningAmber);
        else
            add(QStringLiteral("Noise"), QStringLiteral("%1 dBm").arg(*noise), QStringLiteral("High"), ToolColour::dangerRed);
        // Both figures are in dBm, so their difference is the ratio in dB: -60 over a noise of -95
        // gives 35, rated "Good".
        const int snr = rssi - *noise;
        const QString value = QStringLiteral("%1 dB").arg(snr);
        if (snr >= 41)
            add(QStringLiteral("SNR"), value, QStringLiteral("Excellent"), ToolColour::successGreen);
        else if (snr >= 26)
            add(QStringLiteral("SNR"), value, QStringLiteral("Good"), ToolColour::warningAmber);
        else if (snr >= 16)
            add(QStringLiteral("SNR"), value, QStringLiteral("Fair"), ToolColour::dangerRed);
        else
            add(QStringLiteral("SNR"), value, QStringLiteral("Poor"), ToolColour::dangerRed);
    } else {
        // Both rows stay, in gray, so the list keeps its length and order whether or not noise is
        // reported.
        add(QStringLiteral("Noise"), unknown, unknown, ToolColour::gray);
        add(QStringLiteral("SNR"), unknown, unknown, ToolColour::gray);
    }

    const double rate = link.transmitRate;
    const QString rateValue = rateText(rate) + QStringLiteral(" Mbps");
    // Strict bounds again: exactly 500 is "Good", and a rate of 0 falls through to "Poor".
    if (rate > 500)
        add(QStringLiteral("Tx Rate"), rateValue, QStringLiteral("Excellent"), ToolColour::successGreen);
    else if (rate > 200)
        add(QStringLiteral("Tx Rate"), rateValue, QStringLiteral("Good"), ToolColour::warningAmber);
    else if (rate > 100)
        add(QStringLiteral("Tx Rate"), rateValue, QStringLiteral("Fair"), ToolColour::dangerRed);
    else
        add(QStringLiteral("Tx Rate"), rateValue, QStringLiteral("Poor"), ToolColour::dangerRed);

    // Unlike noise, a missing channel or unknown band leaves the row out altogether.
    if (const auto& channel = link.network.channel; channel && channel->band != WifiBand::unknown) {
        const QString band = bandText(channel->band);
        add(QStringLiteral("Channel"), channelText(channel), band,
            channel->band == WifiBand::ghz2_4 ? ToolColour::accentBlue : ToolColour::successGreen);
    }
    return rows;
}

void SignalStrengthViewModel::startMonitoring()
{
    // Raised before the first reading is requested, because updateSignalInfo copies the number;
    // raised afterwards, that reading would be dropped as outdated.
    ++m_run;
    publish(this, m_isMonitoring, true, &SignalStrengthViewModel::isMonitoringChanged);
    publish(this, m_errorMessage, QString(), &SignalStrengthViewModel::errorMessageChanged);
    updateSignalInfo();
    // Assigning destroys a timer still held, so a second start replaces the first timer and does
    // not add another.
    m_timer = m_time->every(intervalMs, [this] { updateSignalInfo(); });
}

void SignalStrengthViewModel::stopMonitoring()
{
    ++m_run;
    m_timer.reset();
    publish(this, m_isMonitoring, false, &SignalStrengthViewModel::isMonitoringChanged);
}

void SignalStrengthViewModel::updateSignalInfo()
{
    // The run number is copied now, on the main thread, so it tells under which run the reading
    // was asked for.
    runInBackground([wifi = m_wifi, run = m_run, self = QPointer(this)] {
        const auto link = wifi->currentLink();
        onMain([self, run, link] {
            SignalStrengthViewModel* model = self.data();
            // If a reading leaves with run 1 and a stop makes it 2, the reading is ignored on
            // landing. A single reading outside monitoring passes, as long as no start or stop
            // comes in between.
            if (!model || model->m_run != run)
                return;
            if (const auto* joined = std::get_if<WifiLink>(&link))
                model->publishReading(*joined);
            else if (std::get<WifiError>(link).kind == WifiError::Kind::notConnected)
                model->publishError(QStringLiteral("Not connected or Permission Denied"));
            else
                model->publishError(QStringLiteral("WiFi Interface not found (Check Permissions)"));
        });
    });
}

void SignalStrengthViewModel::publishReading(const WifiLink& link)
{
    // The rows and the headline values below come from the same link and the same rating
    // functions, so they agree.
    m_signalMetrics.reset(metricsFor(link));
    const int rssi = link.network.rssi;
    const Quality quality = signalQualityFor(rssi);
    publish(this, m_rssi, rssi, &SignalStrengthViewModel::rssiChanged);
    publish(this, m_signalPercentage, percentageFor(rssi), &SignalStrengthViewModel::signalPercentageChanged);
    publish(this, m_signalQuality, quality.word, &SignalStrengthViewModel::signalQualityChanged);
    publish(this, m_signalColor, quality.color, &SignalStrengthViewModel::signalColorChanged);
}

void SignalStrengthViewModel::publishError(const QString& error)
{
    // The message is set before monitoring stops, so a listener to isMonitoringChanged can already
    // read the reason. The last rows and values stay as they were.
    publish(this, m_errorMessage, error, &SignalStrengthViewModel::errorMessageChanged);
    // Stopping also raises the run number, which drops other readings still under way.
    stopMonitoring();
}
