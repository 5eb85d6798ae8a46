/*
 * Each export or the backup is handed to db.run as a lambda that gets the store's connection, and
 * the coroutine suspends until that call finishes, then returns its summary.
 */
#include "data/export/store_exports.h"

#include "data/local/app_database.h"

namespace qm {

QCoro::Task<ExportSummary> exportStoreAsync(AppDatabase& db, ExportFormat format, QString dir,
                                            std::optional<QString> owner, ReplaceRule rule) {
  const QDateTime now = db.now();
  // Arguments are captured by copy, because the lambda runs only after this coroutine has
  // suspended.
  auto op = db.run(
      [format, dir, now, owner, rule](SQLite::Database& c) { return exportStore(c, format, dir, now, owner, rule); });
  co_return co_await op;
}

QCoro::Task<BackupSummary> backupStoreAsync(AppDatabase& db, QString target, ReplaceRule rule) {
  auto op = db.run([target, rule](SQLite::Database& c) { return backupStore(c, target, rule); });
  co_return co_await op;
}

QCoro::Task<CalendarSummary> exportCalendarAsync(AppDatabase& db, QString file, std::optional<QString> owner) {
  const QDateTime now = db.now();
  auto op = db.run([file, now, owner](SQLite::Database& c) { return exportCalendar(c, file, now, owner); });
  co_return co_await op;
}

}  // namespace qm
