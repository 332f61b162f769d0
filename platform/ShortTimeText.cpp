#include "platform/ShortTimeText.h"

#include <QLocale>
#include <QRegularExpression>

QString shortTimeText(const QDateTime& time)
{
    // Hours and minutes: the short style of some locales (C among them) carries seconds too.
    static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return QLocale().toString(time.time(), format);
}
