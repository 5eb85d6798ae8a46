#pragma once

#include <QColor>
#include <QIcon>

namespace qm {

// Small glyphs of the timer controls, drawn in code so they stay crisp at any device-pixel ratio.
enum class ControlGlyph { Play, Pause, Cancel, Flame };

// The glyph in `color` (the flame keeps its own warm colours).
QIcon controlIcon(ControlGlyph glyph, const QColor& color);

}  // namespace qm
