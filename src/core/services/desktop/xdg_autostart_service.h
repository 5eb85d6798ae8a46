#pragma once

// Launch at login on Linux desktops: an XDG autostart entry, <config home>/autostart/quillmere.desktop.

#include "core/services/autostart.h"

#include <QStringList>

namespace qm {

class XdgAutostartService final : public AutostartService {
 public:
  // `configHome` empty: $XDG_CONFIG_HOME or ~/.config. `arguments` follow the executable in the entry
  // (a non-default "--data-dir DIR", so the login start opens the same store).
  explicit XdgAutostartService(QString configHome = {}, QStringList arguments = {});

  void init(const QString& appName, const QString& executablePath) override;
  void sync(bool enabled) override;
  bool isEnabled() const override;

  QString entryPath() const;

 private:
  QString configHome_;
  QStringList arguments_;
  QString executablePath_;
};

}  // namespace qm
