#pragma once

#include "data/local/app_database.h"
#include "data/local/records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

// Reads and writes the local profile row of a cloud user. Nothing here stamps `updated_at` or
// `synced_at`: callers put those columns into the patch.
class ProfileDao final {
 public:
  static constexpr int nicknameMinLength = 1;
  static constexpr int nicknameMaxLength = 20;

  explicit ProfileDao(AppDatabase& db) : db_(&db) {}

  // Deleted rows are returned too.
  QCoro::Task<std::optional<Profile>> findByUserId(QString userId);
  // The row (or nothing) at once, and again after every write to `profiles` through this database.
  Watched<std::optional<Profile>> watchByUserId(QString userId) const;
  // `user_id`, `nickname`, `created_at` and `updated_at` must be present even when the row exists;
  // an existing row gets only the present columns.
  QCoro::Task<> upsert(ProfilePatch patch);
  // A profile of the cloud: inserted, or written over the existing row only when that one's
  // updated_at is older (one statement); yields 1 when written. Required columns as for upsert.
  QCoro::Task<int> applyIfNewer(ProfilePatch patch);
  // Sets synced_at only while the row still holds every column present in `pushed` (what was read
  // and sent); yields 0 when it was edited meanwhile, which leaves it pending.
  QCoro::Task<int> markSyncedIfUnchanged(QString userId, QDateTime time, ProfilePatch pushed);
  // Changes the present columns of the row with that user id; yields the rows changed (0 or 1).
  QCoro::Task<int> partialUpdate(QString userId, ProfilePatch patch);

  // Throws ValidationError for the `nickname` column when the patch sets it outside 1..20 UTF-16
  // code units (a NULL nickname counts as too short). A patch without a nickname passes.
  static void checkNickname(const ProfilePatch& patch);

 private:
  AppDatabase* db_;
};

}  // namespace qm
