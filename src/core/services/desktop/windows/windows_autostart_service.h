#pragma once

// Launch at login on Windows: the Run value of the current user plus the StartupApproved value that
// marks it enabled in the Task Manager's start-up list.

#include "core/services/autostart.h"

#include <QStringList>

namespace qm {

class WindowsAutostartService final : public AutostartService {
 public:
  // `arguments` follow the executable (a non-default "--data-dir DIR").
  explicit WindowsAutostartService(QStringList arguments = {}) : arguments_(std::move(arguments)) {}
  void init(const QString& appName, const QString& executablePath) override;
  void sync(bool enabled) override;
  bool isEnabled() const override;

 private:
  QString appName_ = QStringLiteral("Quillmere");
  QString executablePath_;
  QStringList arguments_;
};

}  // namespace qm
