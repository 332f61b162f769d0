#include "Addresses.h"

#include "platform/Console.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace {

bool anyInvisible(const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return isInvisibleCharacter(char32_t(c)); });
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
        if (isInvisibleCharacter(c))
            shown += QStringLiteral("<U+%1>").arg(QString::number(value, 16).toUpper().rightJustified(4, u'0'));
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown.toStdString();
}
