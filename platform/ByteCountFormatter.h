#pragma once

#include <QFlags>
#include <QString>
#include <QtGlobal>

// Byte counts as people read them ("1.5 MB", "999 bytes", "Zero KB"), with the rules the
// platform's own byte-count formatter follows, so figures look alike on every screen that shows
// sizes or traffic:
// - file and decimal style count 1,000 bytes to the kilobyte, memory and binary style 1,024;
// - the largest allowed unit that the count reaches is used (the smallest allowed one when it
//   reaches none), and a figure that rounds up to a whole next unit moves up to it;
// - bytes and KB show no fraction, MB one digit, GB and above two, without trailing zeros;
// - thousands are grouped with commas, one byte is "1 byte";
// - zero is "Zero KB" (or "Zero " and the smallest allowed unit when KB is not allowed).
// The texts are fixed English, whatever the user's locale.
namespace ByteCountFormatter {

enum class Style { file, memory, decimal, binary };

enum Unit : unsigned {
    useBytes = 1u << 0,
    useKB = 1u << 1,
    useMB = 1u << 2,
    useGB = 1u << 3,
    useTB = 1u << 4,
    usePB = 1u << 5,
    useEB = 1u << 6,
    useZB = 1u << 7,
    useYB = 1u << 8,
    useAll = 0x1ffu,
};
Q_DECLARE_FLAGS(Units, Unit)

// An empty set of units counts as all of them.
QString format(qint64 byteCount, Style style, Units allowedUnits = useAll);

} // namespace ByteCountFormatter

Q_DECLARE_OPERATORS_FOR_FLAGS(ByteCountFormatter::Units)
