/*
 * registerScheme writes the link-protocol values, built from the stored executable path and
 * arguments, into the current user's registry on every call; a failure is only logged.
 */
#include "core/services/desktop/windows/windows_protocol_service.h"

#include "base/log.h"
#include "core/services/desktop/windows/windows_registry.h"

namespace qm {

void WindowsProtocolService::registerScheme() {
  const QString error = writeRegistryValues(protocolRegistryValues(executablePath_, arguments_));
  if (!error.isEmpty()) log::debug(QStringLiteral("Windows protocol registration skipped: ") + error);
}

}  // namespace qm
