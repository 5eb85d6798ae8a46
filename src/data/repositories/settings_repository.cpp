#include "data/repositories/settings_repository.h"

#include <QMetaObject>

namespace qm {

SettingsRepository::SettingsRepository(SettingsDao dao, QObject* parent) : QObject(parent), dao_(dao) {}

QCoro::Task<AppSettings> SettingsRepository::load() {
  AppSettings::Map map;
  for (const QString& key : AppSettings::keys()) map.insert(key, co_await dao_.get(key));
  const QString& legacy = AppSettings::legacyCompleteModeKey();
  map.insert(legacy, co_await dao_.get(legacy));
  co_return AppSettings::fromMap(map);
}

QCoro::Task<> SettingsRepository::save(AppSettings settings) {
  const AppSettings::Entries entries = settings.toMap();
  for (const auto& [key, value] : entries) co_await dao_.set(key, value);
  emitWrites();
}

QCoro::Task<std::optional<QString>> SettingsRepository::getString(QString key) {
  return dao_.get(std::move(key));
}

QCoro::Task<> SettingsRepository::setString(QString key, QString value) {
  co_await dao_.set(std::move(key), std::move(value));
  emitWrites();
}

void SettingsRepository::emitWrites() {
  QMetaObject::invokeMethod(
      this, [this] { Q_EMIT writes(); }, Qt::QueuedConnection);
}

}  // namespace qm
