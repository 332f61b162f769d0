#include "Addresses.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <iterator>

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Unicode's Default_Ignorable_Code_Point, reserved code points of its blocks included, so that a
// character assigned there later is refused too. Format characters outside these ranges (Cf) are
// found by their category.
constexpr Range defaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool isInvisible(char32_t c)
{
    const auto after = std::upper_bound(std::begin(defaultIgnorable), std::end(defaultIgnorable), c,
                                        [](char32_t value, const Range& range) { return value < range.first; });
    if (after != std::begin(defaultIgnorable) && c <= std::prev(after)->last)
        return true;
    return QChar::category(c) == QChar::Other_Format;
}

bool anyInvisible(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return isInvisible(char32_t(c)); });
}

} // namespace

std::string normalizedAddress(const std::string& email)
{
    return QString::fromStdString(email).normalized(QString::NormalizationForm_KC).toStdString();
}

std::string addressKey(const std::string& email)
{
    // Case folding can undo the normal form, hence fold between two normalisations. Folding,
    // unlike lower-casing, also makes the final sigma one with the other.
    return QString::fromStdString(email)
        .normalized(QString::NormalizationForm_KC)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_KC)
        .toStdString();
}

bool hasInvisibleCharacters(const std::string& email)
{
    // The normal form too: a compatibility character may stand for an invisible one.
    const QString text = QString::fromStdString(email);
    return anyInvisible(text) || anyInvisible(text.normalized(QString::NormalizationForm_KC));
}

std::string visibleAddress(const std::string& email)
{
    QString shown;
    for (const uint value : QString::fromStdString(email).toUcs4()) {
        const auto c = char32_t(value);
        if (isInvisible(c))
            shown += QStringLiteral("<U+%1>").arg(QString::number(value, 16).toUpper().rightJustified(4, u'0'));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown.toStdString();
}
