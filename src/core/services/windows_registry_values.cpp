#include "core/services/windows_registry_values.h"

namespace qm {
namespace {

QString quoted(const QString& text) {
  return QLatin1Char('"') + text + QLatin1Char('"');
}

RegistryValue text(QString key, QString name, QString data) {
  return RegistryValue{std::move(key), std::move(name), RegistryValue::Type::String, std::move(data), {}};
}

}  // namespace

QString windowsNativePath(const QString& path) {
  QString native = path;
  native.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return native;
}

QList<RegistryValue> protocolRegistryValues(const QString& executablePath) {
  const QString root = QStringLiteral("Software\\Classes\\quillmere");
  return {
      text(root, {}, QStringLiteral("URL:Quillmere Protocol")),
      text(root, QStringLiteral("URL Protocol"), {}),
      text(root + QStringLiteral("\\shell\\open\\command"), {},
           quoted(windowsNativePath(executablePath)) + QStringLiteral(" \"%1\"")),
  };
}

QList<RegistryValue> autostartRegistryValues(const QString& appName, const QString& executablePath) {
  QByteArray approved(12, '\0');
  approved[0] = 2;
  return {
      text(QString::fromLatin1(kRunKey), appName, quoted(windowsNativePath(executablePath))),
      RegistryValue{QString::fromLatin1(kStartupApprovedRunKey), appName, RegistryValue::Type::Binary, {}, approved},
  };
}

QList<RegistryValueRef> autostartRegistryRemovals(const QString& appName) {
  return {{QString::fromLatin1(kRunKey), appName}, {QString::fromLatin1(kStartupApprovedRunKey), appName}};
}

}  // namespace qm
