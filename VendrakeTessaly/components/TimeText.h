#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A time of day in the user's short time style, without a date, as logs and rows show it.
QString shortTimeText(const QDateTime& time);

// The same for QML: TimeText.shortTime(entry.timestamp).
class TimeText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QString shortTime(const QDateTime& time) { return shortTimeText(time); }
};
