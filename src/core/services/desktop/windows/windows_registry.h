#pragma once

// Applies registry value lists (windows_registry_values.h) to the current user's hive. Windows only.

#include "core/services/windows_registry_values.h"

namespace qm {

// Creates missing keys (full access) and writes each value in order. Returns the first error, empty
// on success.
QString writeRegistryValues(const QList<RegistryValue>& values);
// Deletes each value that is present. Returns the first error, empty on success.
QString deleteRegistryValues(const QList<RegistryValueRef>& values);
// Whether the value exists.
bool registryValueExists(const RegistryValueRef& value);

}  // namespace qm
