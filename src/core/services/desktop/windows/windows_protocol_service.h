#pragma once

// quillmere:// links on Windows: the URL protocol keys under the current user's Software\Classes,
// rewritten on every start with the current executable.

#include "core/services/autostart.h"

namespace qm {

class WindowsProtocolService final : public UrlSchemeRegistration {
 public:
  explicit WindowsProtocolService(QString executablePath) : executablePath_(std::move(executablePath)) {}
  // Logs "Windows protocol registration skipped: " and the error on failure.
  void registerScheme() override;

 private:
  QString executablePath_;
};

}  // namespace qm
