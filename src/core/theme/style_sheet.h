#pragma once

#include <QString>

namespace qm {

struct AppTheme;

// The application style sheet generated from the theme's colours (radii, paddings, outlines).
QString buildStyleSheet(const AppTheme& theme);

}  // namespace qm
