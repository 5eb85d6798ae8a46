#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

class AppDatabase;

// Plain key/value text store over the `settings` table. Everything typed about settings lives in
// SettingsRepository; this only reads and writes text. There is no delete: callers that need to
// clear a key write an empty text.
class SettingsDao final {
 public:
  explicit SettingsDao(AppDatabase& db) : db_(&db) {}

  // The stored value, or nothing when no row has that key (an empty text is a stored value).
  QCoro::Task<std::optional<QString>> get(QString key);
  // Inserts the row, or replaces the value of the existing one.
  QCoro::Task<> set(QString key, QString value);

 private:
  AppDatabase* db_;
};

}  // namespace qm
