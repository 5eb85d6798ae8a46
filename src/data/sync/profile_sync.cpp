/*
 * Syncs one user's profile between the local repository and the cloud table user_profiles. pull
 * fetches the user's row and hands it to apply, which compares updated_at times and writes through
 * the repository only when the remote row is newer. push upserts a pending local profile built by
 * remoteRow and marks it synced. When the nickname is refused, push pulls and then re-sends
 * country and anonymity under the server's nickname. The user id comes from a callback on every
 * call, so each operation sees the current sign-in.
 */
#include "data/sync/profile_sync.h"

#include "base/log.h"
#include "data/repositories/profile_repository.h"
#include "data/sync/cloud_client.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace qm {

namespace {

const QString kTable = QStringLiteral("user_profiles");

// Times go out in UTC with milliseconds; a missing time becomes JSON null rather than an empty
// string.
QJsonValue timeValue(const std::optional<QDateTime>& t) {
  return t ? QJsonValue(t->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

QJsonValue textValue(const std::optional<QString>& s) {
  return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

// Anything but a JSON string reads as no value, including null and a missing key.
std::optional<QString> optText(const QJsonValue& v) {
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

}  // namespace

ProfileSync::ProfileSync(CloudClient& client, ProfileRepository& repo, UserIdSource userId, const Clock& clock)
    : client_(&client), repo_(&repo), userId_(std::move(userId)), clock_(&clock) {}

QDateTime ProfileSync::parseRemoteTime(const QString& text) {
  // PostgreSQL writes microseconds; Qt reads at most milliseconds.
  static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
  // For example, "2026-01-01T00:00:00.123456+00:00" becomes "2026-01-01T00:00:00.123+00:00": only
  // the first three fraction digits are kept, with no rounding. Text that still fails to parse
  // yields an invalid QDateTime, which callers treat as unreadable.
  QString t = text.trimmed();
  t.replace(fraction, QStringLiteral("\\1"));
  QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
  return parsed.isValid() ? parsed.toUTC() : QDateTime();
}

QJsonObject ProfileSync::remoteRow(const Profile& p) {
  return QJsonObject{
      {QStringLiteral("user_id"), p.userId},
      {QStringLiteral("nickname"), p.nickname},
      {QStringLiteral("country"), textValue(p.country)},
      {QStringLiteral("anonymous_in_leaderboard"), p.anonymousInLeaderboard},
      {QStringLiteral("nickname_updated_at"), timeValue(p.nicknameUpdatedAt)},
      {QStringLiteral("updated_at"), timeValue(p.updatedAt)},
  };
}

QCoro::Task<std::optional<QJsonObject>> ProfileSync::fetch(QString userId) {
  CloudSelect q;
  q.table = kTable;
  q.filters = {CloudFilter{QStringLiteral("user_id"), QStringLiteral("eq"), userId}};
  q.limit = 1;
  // selectOne gives none for zero rows and throws for more than one, so a missing profile arrives
  // here as nullopt rather than as an error.
  co_return co_await client_->selectOne(std::move(q));
}

QCoro::Task<ProfileSync::PullResult> ProfileSync::apply(QString userId, std::optional<QJsonObject> row) {
  if (!row) co_return PullResult::noRow;
  const QDateTime remoteUpdated = parseRemoteTime(row->value(QStringLiteral("updated_at")).toString());
  // A row without a readable time cannot be ordered against the local one; it is left alone.
  if (!remoteUpdated.isValid()) co_return PullResult::keptLocal;
  const std::optional<Profile> local = co_await repo_->find(userId);
  // Ties keep the local profile, so only a strictly newer remote time goes on. With no local
  // profile, any row with a readable time is applied.
  if (local && !(local->updatedAt < remoteUpdated)) co_return PullResult::keptLocal;
  ProfilePatch p;
  p.userId = userId;
  p.nickname = row->value(QStringLiteral("nickname")).toString();
  p.country = optText(row->value(QStringLiteral("country")));
  // A missing or non-boolean flag reads as false.
  p.anonymousInLeaderboard = row->value(QStringLiteral("anonymous_in_leaderboard")).toBool(false);
  const QDateTime nicknameAt = parseRemoteTime(row->value(QStringLiteral("nickname_updated_at")).toString());
  p.nicknameUpdatedAt = nicknameAt.isValid() ? std::optional<QDateTime>(nicknameAt) : std::nullopt;
  // A profile new to this device takes the remote update time as its creation time, because no
  // creation time is read from the row.
  p.createdAt = local ? local->createdAt : remoteUpdated;
  p.updatedAt = remoteUpdated;
  // Setting syncedAt stores the applied profile as not pending, so a later push reports it clean.
  p.syncedAt = clock_->now().toUTC();
  // The comparison above is repeated inside the write: an edit made while this row was on its way
  // is newer and stays.
  if (!co_await repo_->applyFromRemoteIfNewer(std::move(p))) co_return PullResult::keptLocal;
  co_return PullResult::applied;
}

QCoro::Task<ProfileSync::PullResult> ProfileSync::pull() {
  const std::optional<QString> userId = userId_();
  if (!userId) co_return PullResult::notSignedIn;
  std::optional<QJsonObject> row = co_await fetch(*userId);
  co_return co_await apply(*userId, std::move(row));
}

// Runs only after a nickname refusal. Without a remote row there is no accepted nickname to send
// under, so nothing is written. When country and anonymity already match, no upsert is made;
// upsert errors propagate to push.
QCoro::Task<> ProfileSync::carryAllButNickname(QString userId) {
  std::optional<QJsonObject> remote = co_await fetch(userId);
  if (!remote) {
    log::debug(QStringLiteral("pushProfile: no accepted nickname yet; country and anonymity wait for one"));
    co_return;
  }
  const std::optional<Profile> local = co_await repo_->find(userId);
  if (!local) co_return;
  const bool sameCountry = optText(remote->value(QStringLiteral("country"))) == local->country;
  const bool sameAnonymity =
      remote->value(QStringLiteral("anonymous_in_leaderboard")).toBool(false) == local->anonymousInLeaderboard;
  if (sameCountry && sameAnonymity) co_return;
  // The server's own nickname and its time, with this device's country and anonymity.
  QJsonObject row = remoteRow(*local);
  row[QStringLiteral("nickname")] = remote->value(QStringLiteral("nickname"));
  row[QStringLiteral("nickname_updated_at")] = remote->value(QStringLiteral("nickname_updated_at"));
  co_await client_->upsert(kTable, row);
}

QCoro::Task<ProfilePushOutcome> ProfileSync::push() {
  const std::optional<QString> userId = userId_();
  if (!userId) co_return ProfilePushOutcome::skipped;
  std::optional<Profile> local;
  try {
    local = co_await repo_->find(*userId);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("pushProfile error: ") + QString::fromUtf8(e.what()));
    co_return ProfilePushOutcome::error;
  }
  if (!local) co_return ProfilePushOutcome::skipped;
  // A profile with syncedAt set has nothing pending. The time taken next is recorded as syncedAt
  // only once the upsert succeeds.
  if (local->syncedAt) co_return ProfilePushOutcome::clean;
  const QDateTime now = clock_->now().toUTC();
  bool taken = false;
  try {
    const QJsonObject row = remoteRow(*local);
    co_await client_->upsert(kTable, row);
    // Only the profile that was sent is marked synced; an edit made meanwhile stays pending.
    co_await repo_->markSynced(*userId, now, *local);
    co_return ProfilePushOutcome::ok;
  } catch (const CloudError& e) {
    // Only code 23505 is handled as a taken nickname. Any other cloud error returns error with no
    // retry here.
    if (e.code() != QStringLiteral("23505")) {
      log::debug(QStringLiteral("pushProfile PostgrestException ") + e.code() + QStringLiteral(": ") + e.message());
      co_return ProfilePushOutcome::error;
    }
    taken = true;
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("pushProfile error: ") + QString::fromUtf8(e.what()));
    co_return ProfilePushOutcome::error;
  }
  // Every other catch path returns before this point, so reaching it means the 23505 branch fell
  // through. markSynced was skipped, and the profile stays pending.
  Q_ASSERT(taken);
  try {
    // The pull runs first, so a newer server profile can be applied locally before country and
    // anonymity are compared. A failure in either step is only logged, and the outcome is still
    // takenConflict.
    co_await pull();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("pushProfile: post-conflict pull failed: ") + QString::fromUtf8(e.what()));
  }
  try {
    co_await carryAllButNickname(*userId);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("pushProfile: country and anonymity not carried: ") + QString::fromUtf8(e.what()));
  }
  // The nickname logged is the refused one, taken from the profile read before the upsert.
  log::debug(QStringLiteral("pushProfile: nickname taken (23505): ") + local->nickname);
  co_return ProfilePushOutcome::takenConflict;
}

QCoro::Task<ProfileBootstrap> bootstrapProfile(SyncService& sync, ProfileRepository& repo, QString userId,
                                               QString email, std::optional<QString> guessedCountry) {
  ProfileBootstrap out;
  try {
    co_await sync.pullProfile();
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Bootstrap pullProfile failed: ") + QString::fromUtf8(e.what()));
    // A failed pull returns an empty result at once, so no default profile is invented offline.
    // Failures after this point are logged, and whatever profile was reached is returned.
    co_return out;
  }
  try {
    const QString nickname = ProfileRepository::defaultNickname(email);
    out.profile = co_await repo.ensure(userId, nickname);
    // The guess fills only an empty country. The profile is then re-read so the returned value
    // carries the change, and countrySet tells the caller that a push is wanted.
    if (!out.profile->country && guessedCountry) {
      co_await repo.updateCountry(userId, guessedCountry);
      out.profile = co_await repo.find(userId);
      out.countrySet = true;
    }
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Bootstrap ensure failed: ") + QString::fromUtf8(e.what()));
  }
  co_return out;
}

}  // namespace qm
