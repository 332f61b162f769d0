#pragma once

#include "tools/system/model/SystemTone.h"

#include <QString>
#include <QVariantMap>

// The rows the system tools publish: maps a screen reads by name, each with an id of its own,
// new for every row built, so that every reading has new identities.
namespace toolrows {

QVariantMap ratedRow(const QString& label, const QString& value, const QString& status, SystemTone::Tone tone);
// Each word with its first letter in upper case and the rest in lower case: "check battery" is
// "Check Battery".
QString capitalisedWords(const QString& text);

} // namespace toolrows
