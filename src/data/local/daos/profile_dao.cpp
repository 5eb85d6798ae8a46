#include "data/local/daos/profile_dao.h"

#include "data/local/sql.h"

#include <SQLiteCpp/Exception.h>

namespace qm {

namespace {

// Statements are built into a local before they are awaited: GCC 12 destroys a capturing lambda
// twice when it is written inside the co_await expression itself.

const QString& primaryKey() {
  static const QString key = QStringLiteral("user_id");
  return key;
}

// The columns that may never hold NULL are exactly those an insert must carry. Refusing a NULL for
// them here gives a clear error instead of a constraint failure from SQLite.
void rejectNullRequired(const BoundColumns& cols) {
  QStringList nulls;
  for (const auto& col : cols) {
    if (!std::holds_alternative<std::nullptr_t>(col.value)) continue;
    for (const auto& spec : Profile::columns()) {
      if (spec.required && qstrcmp(col.name, spec.name) == 0) nulls << QString::fromLatin1(spec.name);
    }
  }
  if (!nulls.isEmpty()) {
    throw StoreError(
        QStringLiteral("Cannot write profiles: column(s) %1 cannot be NULL").arg(nulls.join(QStringLiteral(", "))));
  }
}

}  // namespace

void ProfileDao::checkNickname(const ProfilePatch& patch) {
  if (!patch.nickname.present()) return;
  // QString length is in UTF-16 code units, which is how the limit is counted.
  const qsizetype length = patch.nickname.value() ? patch.nickname.value()->size() : 0;
  if (length < nicknameMinLength)
    throw ValidationError(QStringLiteral("nickname"), QStringLiteral("Must at least be 1 characters long."));
  if (length > nicknameMaxLength)
    throw ValidationError(QStringLiteral("nickname"), QStringLiteral("Must at most be 20 characters long."));
}

QCoro::Task<std::optional<Profile>> ProfileDao::findByUserId(QString userId) {
  auto op = db_->run(sql::guarded([userId](SQLite::Database& c) {
    return sql::selectOne<Profile>(c, QStringLiteral("WHERE user_id = ?"), {userId});
  }));
  co_return co_await op;
}

Watched<std::optional<Profile>> ProfileDao::watchByUserId(QString userId) const {
  return db_->watch<std::optional<Profile>>(tables::Profiles, sql::guarded([userId](SQLite::Database& c) {
                                              return sql::selectOne<Profile>(c, QStringLiteral("WHERE user_id = ?"),
                                                                             {userId});
                                            }));
}

QCoro::Task<> ProfileDao::upsert(ProfilePatch patch) {
  sql::requireColumns(patch);
  checkNickname(patch);
  const BoundColumns cols = patch.bound();
  auto op = db_->run(sql::guarded([cols](SQLite::Database& c) {
                       sql::execute(c, sql::upsertSql(Profile::table, cols, {primaryKey()}), sql::values(cols));
                     }),
                     tables::Profiles);
  co_await op;
}

QCoro::Task<int> ProfileDao::applyIfNewer(ProfilePatch patch) {
  sql::requireColumns(patch);
  checkNickname(patch);
  const BoundColumns cols = patch.bound();
  auto op = db_->run(sql::guarded([cols](SQLite::Database& c) {
                       return sql::execute(c, sql::applyIfNewerSql(Profile::table, cols, {primaryKey()}),
                                           sql::values(cols));
                     }),
                     tables::Profiles);
  co_return co_await op;
}

QCoro::Task<int> ProfileDao::markSyncedIfUnchanged(QString userId, QDateTime time, ProfilePatch pushed) {
  pushed.userId = userId;
  const BoundColumns expected = pushed.bound();
  ProfilePatch set;
  set.syncedAt = time;
  const BoundColumns cols = set.bound();
  auto op = db_->run(sql::guarded([cols, expected](SQLite::Database& c) {
                       return sql::execute(c, sql::updateIfUnchangedSql(Profile::table, cols, expected),
                                           sql::updateIfUnchangedParams(cols, expected));
                     }),
                     tables::Profiles);
  co_return co_await op;
}

QCoro::Task<int> ProfileDao::partialUpdate(QString userId, ProfilePatch patch) {
  checkNickname(patch);
  const BoundColumns cols = patch.bound();
  rejectNullRequired(cols);
  // An empty patch changes nothing; UPDATE with no SET list is not valid SQL.
  if (cols.isEmpty()) co_return 0;
  auto op =
      db_->run(sql::guarded([cols, userId](SQLite::Database& c) {
                 sql::Params params = sql::values(cols);
                 params << userId;
                 return sql::execute(c, sql::updateSql(Profile::table, cols, QStringLiteral("user_id = ?")), params);
               }),
               tables::Profiles);
  co_return co_await op;
}

}  // namespace qm
