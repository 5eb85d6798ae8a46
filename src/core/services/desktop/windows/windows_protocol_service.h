#pragma once

// quillmere:// links on Windows: the URL protocol keys under the current user's Software\Classes,
// rewritten on every start with the current executable.

#include "core/services/autostart.h"

#include <QStringList>

namespace qm {

class WindowsProtocolService final : public UrlSchemeRegistration {
 public:
  explicit WindowsProtocolService(QString executablePath, QStringList arguments = {})
      : executablePath_(std::move(executablePath)), arguments_(std::move(arguments)) {}
  // Logs "Windows protocol registration skipped: " and the error on failure.
  void registerScheme() override;

 private:
  QString executablePath_;
  QStringList arguments_;
};

}  // namespace qm
