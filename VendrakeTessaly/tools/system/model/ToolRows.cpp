/*
 * Builds rated rows, each with a fresh id, and capitalises the words of a text.
 */
#include "tools/system/model/ToolRows.h"

#include "platform/Uuid.h"

namespace toolrows {

RatedRow ratedRow(const QString& label, const QString& value, const QString& status, SystemTone::Tone tone)
{
    return {uuidText(), label, value, status, tone};
}

QString capitalisedWords(const QString& text)
{
    // Only white space starts a new word, so "wi-fi CHECK" becomes "Wi-fi Check".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

} // namespace toolrows
