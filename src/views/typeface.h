#pragma once

#include <QString>

// The type every view is drawn in. The views ask for thin, regular, medium,
// semibold and bold faces; many desktops' default UI font has only regular
// and bold (or no thin), and Qt then draws the nearest face it finds. Noto
// Sans, with its extra weights installed, has them all, and digits of equal
// width.
//
// Characters the family lacks (emoji above all) are looked up by fontconfig's
// list of fallbacks, where the usual rules put DejaVu Sans, whose emoji are
// monochrome outlines, before Noto Color Emoji. A rule of this process only
// (the user's fontconfig files are left alone) puts the colour emoji face
// right after the family.
namespace Typeface
{
inline const QString preferredFamily = QStringLiteral("Noto Sans");
inline const QString emojiFamily = QStringLiteral("Noto Color Emoji");

// After the application object is made, before the first text is laid out:
// the application font takes the preferred family where it is installed
// (else the desktop's stays), and the colour emoji rule follows that family.
// Once per process; later calls do nothing.
void apply();

// The fontconfig rule that puts the emoji face right after `family`.
QByteArray emojiRule(const QString &family);
} // namespace Typeface
