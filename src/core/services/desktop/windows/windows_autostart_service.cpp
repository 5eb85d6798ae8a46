/*
 * Keeps the current user's launch-at-login registry values in step with a setting. sync either
 * writes the value list built from the stored name, executable path and arguments, or deletes the
 * removal list, and isEnabled reads the registry back. sync uses whatever init last stored, so
 * init must run first.
 */
#include "core/services/desktop/windows/windows_autostart_service.h"

#include "base/log.h"
#include "core/services/desktop/windows/windows_registry.h"

namespace qm {

void WindowsAutostartService::init(const QString& appName, const QString& executablePath) {
  appName_ = appName;
  executablePath_ = executablePath;
}

// Failures are only logged at debug level and the caller gets no result. The write stops at its
// first error, so the values written before it stay set.
void WindowsAutostartService::sync(bool enabled) {
  const QString error = enabled ? writeRegistryValues(autostartRegistryValues(appName_, executablePath_, arguments_))
                                : deleteRegistryValues(autostartRegistryRemovals(appName_));
  if (!error.isEmpty()) log::debug(QStringLiteral("Autostart sync skipped: ") + error);
}

// Only the first entry of the removal list is probed, and its presence alone counts as enabled.
bool WindowsAutostartService::isEnabled() const {
  return registryValueExists(autostartRegistryRemovals(appName_).constFirst());
}

}  // namespace qm
