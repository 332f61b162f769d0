#pragma once

#include <QtGlobal>

#include <limits>

// Sums of numbers that come from outside (file sizes, capacities, package sizes) stop at the
// ends of their range instead of wrapping round: a total too large to hold is the largest value,
// never a negative or small one that would hide a row or shrink a figure.
constexpr qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

constexpr qint64 saturatingSubtract(qint64 a, qint64 b)
{
    qint64 difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}
