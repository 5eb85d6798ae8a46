#pragma once

// Launch at login on Linux desktops: an XDG autostart entry, <config home>/autostart/quillmere.desktop.

#include "core/services/autostart.h"

namespace qm {

class XdgAutostartService final : public AutostartService {
 public:
  // `configHome` empty: $XDG_CONFIG_HOME or ~/.config.
  explicit XdgAutostartService(QString configHome = {});

  void init(const QString& appName, const QString& executablePath) override;
  void sync(bool enabled) override;
  bool isEnabled() const override;

  QString entryPath() const;

 private:
  QString configHome_;
  QString executablePath_;
};

}  // namespace qm
