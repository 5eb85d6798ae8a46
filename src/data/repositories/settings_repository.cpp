/*
 * Maps `AppSettings` to and from the settings table one key at a time through `SettingsDao`,
 * awaiting each store call before the next. `load` gathers every field key plus the legacy key
 * into a map and leaves the decoding to `AppSettings::fromMap`. `save` and `saveChanges` write the
 * pairs that `toMap` produces. Each write path that wrote anything ends with a queued `writes`.
 */
#include "data/repositories/settings_repository.h"

#include <QMetaObject>

#include <utility>

namespace qm {

SettingsRepository::SettingsRepository(SettingsDao dao, QObject* parent) : QObject(parent), dao_(dao) {}

QCoro::Task<AppSettings> SettingsRepository::load() {
  AppSettings::Map map;
  // A key missing from the store goes into the map as an empty optional, so `fromMap` sees every
  // key and picks its default.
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

QCoro::Task<> SettingsRepository::saveChanges(AppSettings before, AppSettings after) {
  const AppSettings::Entries old = before.toMap();
  const AppSettings::Entries entries = after.toMap();
  bool wrote = false;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    // Entries are compared by position, and both lists come from `toMap` in record order, so index
    // i is the same key on both sides. For example, if only the third field's text differs, only
    // that key is written.
    if (i < old.size() && old[i] == entries[i]) continue;
    auto step = dao_.set(entries[i].first, entries[i].second);
    co_await std::move(step);
    wrote = true;
  }
  // `wrote` keeps an unchanged record from emitting `writes`.
  if (wrote) emitWrites();
}

QCoro::Task<std::optional<QString>> SettingsRepository::getString(QString key) {
  return dao_.get(std::move(key));
}

QCoro::Task<> SettingsRepository::setString(QString key, QString value) {
  co_await dao_.set(std::move(key), std::move(value));
  emitWrites();
}

void SettingsRepository::emitWrites() {
  // Queued, so listeners run from the event loop after this call returns rather than inside the
  // write's coroutine.
  QMetaObject::invokeMethod(
      this, [this] { Q_EMIT writes(); }, Qt::QueuedConnection);
}

}  // namespace qm
