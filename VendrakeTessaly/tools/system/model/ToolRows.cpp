#include "tools/system/model/ToolRows.h"

#include "platform/Uuid.h"

namespace toolrows {

QVariantMap ratedRow(const QString& label, const QString& value, const QString& status, SystemTone::Tone tone)
{
    return {{QStringLiteral("id"), uuidText()},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("status"), status},
            {QStringLiteral("tone"), int(tone)}};
}

QString capitalisedWords(const QString& text)
{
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
