/*
 * Applies value lists to HKEY_CURRENT_USER through the Win32 registry calls. Each helper opens or
 * creates the key for every entry, acts on one value, closes the key, and turns the first failing
 * status into text that names the operation, the key and the status code. Processing stops at that
 * failure, so entries handled earlier stay applied.
 */
#include "core/services/desktop/windows/windows_registry.h"

#include <windows.h>

namespace qm {
namespace {

// Example: "cannot open K" with status 5 gives "cannot open K (error 5)".
QString errorText(const QString& what, LSTATUS status) {
  return what + QStringLiteral(" (error ") + QString::number(long(status)) + QLatin1Char(')');
}

// The W functions take UTF-16, which is what toStdWString yields on Windows, where wchar_t is 16
// bits.
std::wstring wide(const QString& s) {
  return s.toStdWString();
}

}  // namespace

QString writeRegistryValues(const QList<RegistryValue>& values) {
  for (const RegistryValue& v : values) {
    HKEY key = nullptr;
    // Creates the key and any missing parents, or opens the key when it exists; non-volatile keys
    // persist across restarts.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, wide(v.key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return errorText(QStringLiteral("cannot open ") + v.key, status);
    const std::wstring name = wide(v.name);
    if (v.type == RegistryValue::Type::String) {
      const std::wstring data = wide(v.text);
      // An empty name passes null, which targets the key's default value. The byte count includes
      // the terminating null, so "abc" gives (3 + 1) * 2 = 8 bytes.
      status = RegSetValueExW(key, v.name.isEmpty() ? nullptr : name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(data.c_str()), DWORD((data.size() + 1) * sizeof(wchar_t)));
    } else {
      status = RegSetValueExW(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(v.binary.constData()),
                              DWORD(v.binary.size()));
    }
    // The key is closed before the status check, so a failed write does not leak the handle.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
      return errorText(QStringLiteral("cannot write ") + v.key + QLatin1Char('\\') + v.name, status);
  }
  return {};
}

QString deleteRegistryValues(const QList<RegistryValueRef>& values) {
  for (const RegistryValueRef& v : values) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, wide(v.key).c_str(), 0, KEY_SET_VALUE, &key);
    // A missing key means the value is already gone, so the entry is skipped rather than reported.
    if (status == ERROR_FILE_NOT_FOUND) continue;
    if (status != ERROR_SUCCESS) return errorText(QStringLiteral("cannot open ") + v.key, status);
    status = RegDeleteValueW(key, wide(v.name).c_str());
    RegCloseKey(key);
    // A value that is already absent counts as deleted, so repeating a removal succeeds.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      return errorText(QStringLiteral("cannot delete ") + v.key + QLatin1Char('\\') + v.name, status);
  }
  return {};
}

bool registryValueExists(const RegistryValueRef& value) {
  HKEY key = nullptr;
  // Any failure to open the key, including a missing key, reads as absent.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(value.key).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  // The null buffers ask only whether the value exists, not for its data.
  const LSTATUS status = RegQueryValueExW(key, wide(value.name).c_str(), nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace qm
