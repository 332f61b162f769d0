#pragma once

#include <QDateTime>
#include <QString>

// A time of day in the user's short time style, without a date, as logs and rows show it.
QString shortTimeText(const QDateTime& time);
