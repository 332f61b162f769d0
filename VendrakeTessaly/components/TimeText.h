/*
 * Lets QML call shortTimeText through a singleton without state of its own, so QML shows exactly
 * the text that function gives.
 */
#pragma once

#include "platform/ShortTimeText.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// shortTimeText for QML: TimeText.shortTime(entry.timestamp).
class TimeText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QString shortTime(const QDateTime& time) { return shortTimeText(time); }
};
