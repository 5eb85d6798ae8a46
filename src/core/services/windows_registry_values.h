#pragma once

// What Quillmere writes into the current user's Windows registry, as plain data: the URL protocol
// keys and the launch-at-login values. The Windows backends apply these lists; keeping them pure lets
// every platform's tests check them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

struct RegistryValue {
  enum class Type { String, Binary };
  QString key;   // under HKEY_CURRENT_USER, separated by backslashes
  QString name;  // empty: the key's default value
  Type type = Type::String;
  QString text;       // for String
  QByteArray binary;  // for Binary

  bool operator==(const RegistryValue&) const = default;
};

// A value to delete (when present).
struct RegistryValueRef {
  QString key;
  QString name;
  bool operator==(const RegistryValueRef&) const = default;
};

// `path` with Windows separators ("C:/Apps/q.exe" -> "C:\Apps\q.exe").
QString windowsNativePath(const QString& path);

// The quillmere:// protocol keys under Software\Classes, in writing order. The command quotes the
// executable path and the link, so a path with spaces or a link with spaces stays one argument.
// `arguments` (a non-default "--data-dir DIR") come between the executable and the link.
QList<RegistryValue> protocolRegistryValues(const QString& executablePath, const QStringList& arguments = {});

// One argument of a Windows command line, quoted so that CommandLineToArgvW reads it back exactly.
QString windowsCommandLineArgument(const QString& argument);

inline constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kStartupApprovedRunKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Launch at login enabled: the Run value holding the quoted executable path, then the StartupApproved
// value marking it enabled (12 bytes: 2 then zeros).
QList<RegistryValue> autostartRegistryValues(const QString& appName, const QString& executablePath,
                                            const QStringList& arguments = {});
// Launch at login disabled: both values removed.
QList<RegistryValueRef> autostartRegistryRemovals(const QString& appName);

}  // namespace qm
