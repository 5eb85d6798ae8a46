#include "data/local/daos/settings_dao.h"

#include "data/local/app_database.h"
#include "data/local/sql.h"

#include <SQLiteCpp/Exception.h>

namespace qm {

namespace {

// Statements are built into a local before they are awaited: GCC 12 destroys a capturing lambda
// twice when it is written inside the co_await expression itself.

}  // namespace

QCoro::Task<std::optional<QString>> SettingsDao::get(QString key) {
  auto op = db_->run(sql::guarded([key](SQLite::Database& c) -> std::optional<QString> {
    sql::RawQuery q(c, QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    q.bindAll({key});
    if (!q.step()) return std::nullopt;
    return column::readRaw<QString>(q.handle(), 0);
  }));
  co_return co_await op;
}

QCoro::Task<> SettingsDao::set(QString key, QString value) {
  SettingPatch patch;
  patch.key = key;
  patch.value = value;
  const BoundColumns cols = patch.bound();
  auto op =
      db_->run(sql::guarded([cols](SQLite::Database& c) {
                 sql::execute(c, sql::upsertSql(Setting::table, cols, {QStringLiteral("key")}), sql::values(cols));
               }),
               tables::Settings);
  co_await op;
}

}  // namespace qm
