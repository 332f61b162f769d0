#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The app's fixed theme colours (sRGB, opacity 1). Each is built once, on its first read,
// safely from any thread; later reads return the stored value. QML reads them through a
// singleton of its own per engine.
class AppPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor darkBackground READ darkBackground CONSTANT)
    Q_PROPERTY(QColor cardBackground READ cardBackground CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor accentBlue READ accentBlue CONSTANT)
    Q_PROPERTY(QColor successGreen READ successGreen CONSTANT)
    Q_PROPERTY(QColor dangerRed READ dangerRed CONSTANT)
    Q_PROPERTY(QColor warningAmber READ warningAmber CONSTANT)
    Q_PROPERTY(QColor accentPurple READ accentPurple CONSTANT)
    Q_PROPERTY(QColor accentCyan READ accentCyan CONSTANT)

public:
    static const QColor& darkBackground();
    static const QColor& cardBackground();
    static const QColor& secondaryText();
    static const QColor& accentBlue();
    static const QColor& successGreen();
    static const QColor& dangerRed();
    static const QColor& warningAmber();
    static const QColor& accentPurple();
    static const QColor& accentCyan();

    explicit AppPalette(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};
