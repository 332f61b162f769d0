/*
 * Writes a byte count as a short figure with a unit, such as "1.2 MB". It picks the largest
 * allowed unit the magnitude reaches, rounds to that unit's digits and then moves up one unit if
 * rounding filled it. Zero is worded separately.
 */
#include "platform/ByteCountFormatter.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace ByteCountFormatter {

namespace {

// The index is both the power of the base and the bit number in Units, so the order must not
// change.
constexpr std::array<const char*, 9> unitNames = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
constexpr int kilobyte = 1;

bool allows(Units units, int index)
{
    return units.testFlag(static_cast<Unit>(1u << index));
}

int fractionDigits(int unit)
{
    // 1,500 bytes become "2 KB", while 1,234,567 become "1.2 MB"; GB and above get two digits.
    return unit <= kilobyte ? 0 : unit == 2 ? 1 : 2;
}

// The separators of the platform's figures, not the user's: the screens are not localised.
const QLocale& figureLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString number(double value, int digits)
{
    QString text = figureLocale().toString(value, 'f', digits);
    // Without this test "100" would lose its zeros and read "1". With it "1.50" becomes "1.5" and
    // "2.0" becomes "2".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

QString format(qint64 byteCount, Style style, Units allowedUnits)
{
    if (allowedUnits == Units())
        allowedUnits = useAll;
    int smallest = 0;
    while (!allows(allowedUnits, smallest))
        ++smallest;

    if (byteCount == 0) {
        const int unit = allows(allowedUnits, kilobyte) ? kilobyte : smallest;
        return QStringLiteral("Zero ") + QLatin1String(unitNames[unit]);
    }

    const double base = (style == Style::memory || style == Style::binary) ? 1024.0 : 1000.0;
    // Through the unsigned magnitude: the most negative count has no positive twin.
    const double magnitude = static_cast<double>(byteCount < 0 ? 0 - static_cast<quint64>(byteCount) : static_cast<quint64>(byteCount));

    // Stays at the smallest allowed unit when the count reaches none: 500 bytes with only MB
    // allowed give "0 MB".
    int unit = smallest;
    for (int index = smallest; index < static_cast<int>(unitNames.size()); ++index)
        if (allows(allowedUnits, index) && magnitude >= std::pow(base, index))
            unit = index;

    double scale = std::pow(10.0, fractionDigits(unit));
    double value = std::round(magnitude / std::pow(base, unit) * scale) / scale;
    // 999,999 bytes is "1 MB", not "1,000 KB", when MB may be used.
    if (value >= base && unit + 1 < static_cast<int>(unitNames.size()) && allows(allowedUnits, unit + 1)) {
        ++unit;
        scale = std::pow(10.0, fractionDigits(unit));
        // Computed afresh from the magnitude, since the new unit may have more digits: 0.999999 MB
        // rounds to 1.0.
        value = std::round(magnitude / std::pow(base, unit) * scale) / scale;
    }

    const QString sign = byteCount < 0 ? QStringLiteral("-") : QString();
    // value has no sign, so -1 also reads "-1 byte".
    const QString name = unit == 0 && value == 1.0 ? QStringLiteral("byte") : QLatin1String(unitNames[unit]);
    return sign + number(value, fractionDigits(unit)) + QLatin1Char(' ') + name;
}

} // namespace ByteCountFormatter
