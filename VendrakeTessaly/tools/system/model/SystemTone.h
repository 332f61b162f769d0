#pragma once

#include <QObject>

// The status colours of the system tools by name: the models choose one, the screens draw it
// in the palette's colour (the palette lives with the screens).
namespace SystemTone {
Q_NAMESPACE

enum Tone { successGreen, warningAmber, dangerRed, accentBlue, accentCyan, gray };
Q_ENUM_NS(Tone)

} // namespace SystemTone
