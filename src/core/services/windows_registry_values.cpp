/*
 * Builds, as plain data, the registry values for a URL protocol handler and for starting at
 * log-in. A command line is the executable's native path in quotes, followed by each argument
 * quoted by windowsCommandLineArgument. Autostart sets a Run string and a StartupApproved binary
 * value, and removal names the same two values.
 */
#include "core/services/windows_registry_values.h"

namespace qm {
namespace {

QString quoted(const QString& text) {
  return QLatin1Char('"') + text + QLatin1Char('"');
}

RegistryValue text(QString key, QString name, QString data) {
  return RegistryValue{std::move(key), std::move(name), RegistryValue::Type::String, std::move(data), {}};
}

QString withArguments(const QString& executablePath, const QStringList& arguments) {
  QString line = quoted(windowsNativePath(executablePath));
  for (const QString& argument : arguments) line += QLatin1Char(' ') + windowsCommandLineArgument(argument);
  return line;
}

}  // namespace

QString windowsCommandLineArgument(const QString& argument) {
  // Backslashes are literal except before a quote, where each one and the quote take a backslash.
  QString out = QStringLiteral("\"");
  qsizetype backslashes = 0;
  for (const QChar c : argument) {
    if (c == QLatin1Char('\\')) {
      ++backslashes;
      continue;
    }
    // Example: a backslash followed by a quote becomes three backslashes and the quote; a quote
    // alone becomes one backslash and the quote.
    if (c == QLatin1Char('"')) backslashes = backslashes * 2 + 1;
    out += QString(backslashes, QLatin1Char('\\'));
    backslashes = 0;
    out += c;
  }
  // Before the closing quote every backslash is doubled.
  out += QString(backslashes * 2, QLatin1Char('\\'));
  return out + QLatin1Char('"');
}

QString windowsNativePath(const QString& path) {
  QString native = path;
  native.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return native;
}

QList<RegistryValue> protocolRegistryValues(const QString& executablePath, const QStringList& arguments) {
  const QString root = QStringLiteral("Software\\Classes\\quillmere");
  // The key's default value names the protocol, and an empty "URL Protocol" value marks the key as
  // a URL handler.
  return {
      text(root, {}, QStringLiteral("URL:Quillmere Protocol")),
      text(root, QStringLiteral("URL Protocol"), {}),
      text(root + QStringLiteral("\\shell\\open\\command"), {},
           withArguments(executablePath, arguments) + QStringLiteral(" \"%1\"")),
  };
}

QList<RegistryValue> autostartRegistryValues(const QString& appName, const QString& executablePath,
                                            const QStringList& arguments) {
  QByteArray approved(12, '\0');
  approved[0] = 2;
  return {
      text(QString::fromLatin1(kRunKey), appName, withArguments(executablePath, arguments)),
      RegistryValue{QString::fromLatin1(kStartupApprovedRunKey), appName, RegistryValue::Type::Binary, {}, approved},
  };
}

QList<RegistryValueRef> autostartRegistryRemovals(const QString& appName) {
  return {{QString::fromLatin1(kRunKey), appName}, {QString::fromLatin1(kStartupApprovedRunKey), appName}};
}

}  // namespace qm
