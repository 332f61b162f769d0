#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The app's fixed theme colours (sRGB, opacity 1), and the fills the screens make of them at
// a given opacity. Each is built once, on its first read, safely from any thread; later reads
// return the stored value. QML reads them through a singleton of its own per engine.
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
    Q_PROPERTY(QColor cardFillFaint READ cardFillFaint CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor cardFillDense READ cardFillDense CONSTANT)
    Q_PROPERTY(QColor cardFillSolid READ cardFillSolid CONSTANT)
    Q_PROPERTY(QColor backdropEnd READ backdropEnd CONSTANT)
    Q_PROPERTY(QColor placeholderText READ placeholderText CONSTANT)
    Q_PROPERTY(QColor controlFill READ controlFill CONSTANT)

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

    // A card's face over the backdrop, cardBackground at 0.4; fainter (0.3) for a card that
    // stays in the background, denser (0.5) for a bar or a box that stands out, and nearly
    // solid (0.8) for what floats over the screen.
    static const QColor& cardFillFaint();
    static const QColor& cardFill();
    static const QColor& cardFillDense();
    static const QColor& cardFillSolid();
    // Where a screen's backdrop gradient ends: darkBackground at 0.95.
    static const QColor& backdropEnd();
    // A field's placeholder: secondaryText at 0.45.
    static const QColor& placeholderText();
    // The track of a picker and the box of a time wheel: grey at 0.3.
    static const QColor& controlFill();

    explicit AppPalette(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};
