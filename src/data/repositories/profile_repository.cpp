/*
 * Keeps the signed-in user's profile row: created on first use with a nickname and defaults,
 * edited field by field with fresh updatedAt stamps and an empty syncedAt, and marked synced after
 * a push. Each local edit that reaches a row emits `edited` with the user id; remote rows are
 * written without the signal.
 */
#include "data/repositories/profile_repository.h"

#include "data/local/store_error.h"

namespace qm {

QString ProfileRepository::cutToUnits(const QString& text, int units) {
  if (text.size() <= units) return text;
  int end = units;
  // Dropping a trailing high surrogate keeps an emoji from being cut in half: "ab😀c" cut to 3
  // units gives "ab", not "ab" plus half a pair.
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

QString ProfileRepository::defaultNickname(const QString& email) {
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  // The part before the first '@' (the whole text when there is none), cut to the length limit and
  // trimmed; "  @x.com" leaves nothing and becomes "User".
  const QString local = cutToUnits(at < 0 ? email : email.left(at), nicknameMaxLength).trimmed();
  return local.isEmpty() ? QStringLiteral("User") : local;
}

QCoro::Task<Profile> ProfileRepository::ensure(QString userId, QString nickname) {
  // An existing profile is returned untouched and without a signal.
  if (auto existing = co_await dao_.findByUserId(userId)) co_return *existing;
  const QDateTime now = clock_->now().toUTC();
  ProfilePatch p;
  p.userId = userId;
  p.nickname = nickname;
  p.country = std::nullopt;
  p.nicknameUpdatedAt = std::nullopt;
  p.anonymousInLeaderboard = false;
  p.createdAt = now;
  p.updatedAt = now;
  p.syncedAt = std::nullopt;
  co_await dao_.upsert(std::move(p));
  // Read back after the upsert so the caller gets the row as stored.
  auto stored = co_await dao_.findByUserId(userId);
  if (!stored) throw StoreError(QStringLiteral("The new profile was not stored."), StoreErrorKind::failed);
  Q_EMIT edited(userId);
  co_return *stored;
}

QCoro::Task<NicknameUpdateResult> ProfileRepository::updateNickname(QString userId, QString text) {
  const QString nickname = text.trimmed();
  if (nickname.isEmpty()) co_return NicknameUpdateError{NicknameUpdateErrorKind::empty};
  // The limit counts UTF-16 units, as cutToUnits does.
  if (nickname.size() > nicknameMaxLength) co_return NicknameUpdateError{NicknameUpdateErrorKind::tooLong};
  std::optional<Profile> current = co_await dao_.findByUserId(userId);
  if (!current) co_return NicknameUpdateError{NicknameUpdateErrorKind::notSignedIn};
  // An unchanged nickname returns without a write, a new nicknameUpdatedAt or a signal.
  if (current->nickname == nickname) co_return *current;
  const QDateTime now = clock_->now().toUTC();
  ProfilePatch p;
  p.nickname = nickname;
  p.nicknameUpdatedAt = now;
  p.updatedAt = now;
  p.syncedAt = std::nullopt;
  co_await dao_.partialUpdate(userId, std::move(p));
  current = co_await dao_.findByUserId(userId);
  // The row vanished between the update and the read-back.
  if (!current) co_return NicknameUpdateError{NicknameUpdateErrorKind::notSignedIn};
  Q_EMIT edited(userId);
  co_return *current;
}

QCoro::Task<> ProfileRepository::updateCountry(QString userId, std::optional<QString> code) {
  ProfilePatch p;
  p.country = std::move(code);
  p.updatedAt = clock_->now().toUTC();
  p.syncedAt = std::nullopt;
  // The signal is emitted only when the update reached a row; an unknown user changes nothing and
  // emits nothing.
  if (co_await dao_.partialUpdate(userId, std::move(p)) > 0) Q_EMIT edited(userId);
}

QCoro::Task<> ProfileRepository::updateAnonymousInLeaderboard(QString userId, bool value) {
  ProfilePatch p;
  p.anonymousInLeaderboard = value;
  p.updatedAt = clock_->now().toUTC();
  p.syncedAt = std::nullopt;
  if (co_await dao_.partialUpdate(userId, std::move(p)) > 0) Q_EMIT edited(userId);
}

QCoro::Task<> ProfileRepository::applyFromRemote(ProfilePatch row) {
  co_await dao_.upsert(std::move(row));
}

QCoro::Task<> ProfileRepository::markSynced(QString userId, QDateTime time) {
  ProfilePatch p;
  p.syncedAt = time.toUTC();
  // Only syncedAt is set, so updatedAt stays as it was.
  co_await dao_.partialUpdate(std::move(userId), std::move(p));
}

QCoro::Task<bool> ProfileRepository::applyFromRemoteIfNewer(ProfilePatch row) {
  co_return co_await dao_.applyIfNewer(std::move(row)) > 0;
}

QCoro::Task<bool> ProfileRepository::markSynced(QString userId, QDateTime time, Profile pushed) {
  ProfilePatch expected = ProfilePatch::from(pushed);
  // The columns the push sent, plus synced_at (still empty); created_at and deleted_at never travel.
  expected.createdAt = {};
  expected.deletedAt = {};
  // True only when the row still matched what was pushed and was stamped synced.
  co_return co_await dao_.markSyncedIfUnchanged(std::move(userId), time.toUTC(), std::move(expected)) > 0;
}

}  // namespace qm
