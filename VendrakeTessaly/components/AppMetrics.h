#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The spacings, paddings and radii the screens share, named for what they separate or round.
// A size that is a screen's own (a logo, a gauge, a header's air) stays a number in that screen.
class AppMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int textSpacing MEMBER textSpacing CONSTANT)
    Q_PROPERTY(int iconSpacing MEMBER iconSpacing CONSTANT)
    Q_PROPERTY(int itemSpacing MEMBER itemSpacing CONSTANT)
    Q_PROPERTY(int screenMargin MEMBER screenMargin CONSTANT)
    Q_PROPERTY(int cardPadding MEMBER cardPadding CONSTANT)
    Q_PROPERTY(int cardRadius MEMBER cardRadius CONSTANT)
    Q_PROPERTY(int boxRadius MEMBER boxRadius CONSTANT)
    Q_PROPERTY(int smallRadius MEMBER smallRadius CONSTANT)
    Q_PROPERTY(int badgeRadius MEMBER badgeRadius CONSTANT)
    Q_PROPERTY(int outlineWidth MEMBER outlineWidth CONSTANT)

public:
    explicit AppMetrics(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

private:
    // Between a title and the lines of text under it.
    int textSpacing = 4;
    // Between a symbol and its text, and between the small parts of one line.
    int iconSpacing = 8;
    // Between the items of a card, a row or a list.
    int itemSpacing = 12;
    // Between a screen's edges and the cards on it.
    int screenMargin = 16;
    // Inside a card, around what it holds.
    int cardPadding = 16;
    // A card's corners.
    int cardRadius = 12;
    // The corners of what sits in a card or a list: a row, a field, a button, a box of lines.
    int boxRadius = 10;
    // The corners of a smaller box: a picker's track, a time wheel's box, a row of settings.
    int smallRadius = 8;
    // The corners of a badge and of a progress bar.
    int badgeRadius = 4;
    // A card's outline.
    int outlineWidth = 1;
};
