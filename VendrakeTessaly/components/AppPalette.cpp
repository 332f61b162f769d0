/*
 * Defines the palette's getters through two macros, one taking red, green and blue, the other a
 * base colour and an opacity. Each getter keeps its colour in a local static, so the reference it
 * returns stays valid while the program runs. A fill calls its base's getter on its own first
 * read, so the order of first reads does not matter. It sets the opacity on a copy, which leaves
 * the base opaque.
 */
#include "components/AppPalette.h"

// A new colour also needs its declaration and its Q_PROPERTY in the header.
#define PALETTE_COLOUR(name, r, g, b)                                  \
    const QColor& AppPalette::name()                                   \
    {                                                                  \
        static const QColor colour = QColor::fromRgbF(r, g, b, 1.0f);  \
        return colour;                                                 \
    }

// Parts run from 0 to 1, not to 255: 0.05, 0.07, 0.09 is about 13, 18, 23.
PALETTE_COLOUR(darkBackground, 0.05f, 0.07f, 0.09f)
PALETTE_COLOUR(cardBackground, 0.09f, 0.11f, 0.13f)
PALETTE_COLOUR(secondaryText, 0.8f, 0.82f, 0.85f)
PALETTE_COLOUR(accentBlue, 0.35f, 0.65f, 1.0f)
PALETTE_COLOUR(successGreen, 0.25f, 0.72f, 0.31f)
PALETTE_COLOUR(dangerRed, 0.97f, 0.32f, 0.28f)
PALETTE_COLOUR(warningAmber, 0.89f, 0.7f, 0.25f)
PALETTE_COLOUR(accentPurple, 0.8f, 0.2f, 1.0f)
PALETTE_COLOUR(accentCyan, 0.0f, 1.0f, 1.0f)

#undef PALETTE_COLOUR

// The same colour as Qt.alpha(base, opacity) gives in QML.
#define PALETTE_FILL(name, base, opacity)                              \
    const QColor& AppPalette::name()                                   \
    {                                                                  \
        static const QColor colour = [] {                              \
            QColor fill = base;                                        \
            fill.setAlphaF(opacity);                                   \
            return fill;                                               \
        }();                                                           \
        return colour;                                                 \
    }

PALETTE_FILL(cardFillFaint, cardBackground(), 0.3f)
PALETTE_FILL(cardFill, cardBackground(), 0.4f)
PALETTE_FILL(cardFillDense, cardBackground(), 0.5f)
PALETTE_FILL(cardFillSolid, cardBackground(), 0.8f)
PALETTE_FILL(backdropEnd, darkBackground(), 0.95f)
PALETTE_FILL(placeholderText, secondaryText(), 0.45f)
PALETTE_FILL(controlFill, QColor::fromString("gray"), 0.3f)

#undef PALETTE_FILL
