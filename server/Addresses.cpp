#include "Addresses.h"

#include <QString>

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
