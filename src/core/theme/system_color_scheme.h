#pragma once

// What the desktop says about light or dark. Qt 6.4 has no colour-scheme hint, so on Linux the XDG
// desktop portal's "org.freedesktop.appearance color-scheme" setting is read over D-Bus (and watched);
// without a portal answer the platform palette's window lightness decides. Tests give a fake.

#include "core/theme/app_theme.h"

#include <QObject>

#include <memory>
#include <optional>

namespace qm {

class SystemColorScheme : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Dark or light when the desktop has a preference; nullopt when it has none or cannot be asked.
  virtual std::optional<Brightness> preferred() = 0;

 Q_SIGNALS:
  void changed();
};

// The portal when the session bus has one, then the platform palette captured at construction
// (create it before the application palette is replaced).
std::unique_ptr<SystemColorScheme> createDesktopColorScheme();

// The portal's value: 1 prefers dark, 2 prefers light, anything else has no preference.
std::optional<Brightness> brightnessFromPortalValue(uint value);

}  // namespace qm
