#pragma once

// Carries the signed-in user's profile between the local `profiles` table and the cloud's
// `user_profiles` (one row per user, keyed by `user_id`, nicknames unique regardless of case).
//
// Contract:
// - pull(): reads the user's row; applies it when there is no local profile or the local one is
//   older. Throws (CloudError, StoreError) when the row cannot be read or stored, so a caller can
//   tell "the server has no profile" (PullResult::noRow) from "the server could not be asked".
// - push(): never throws; a pending local profile is upserted whole and marked synced unless it
//   was edited while the upsert was under way (then it stays pending for the next run). When the
//   server refuses the nickname (23505) the profile stays pending with the chosen nickname, and
//   country and anonymity still reach the server on the server's current nickname, so a refused
//   nickname never holds back the rest of the profile.

#include "base/clock.h"
#include "data/local/records.h"
#include "data/sync/sync_service.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qm {

class CloudClient;
class ProfileRepository;

class ProfileSync final {
 public:
  using UserIdSource = std::function<std::optional<QString>()>;
  enum class PullResult { notSignedIn, noRow, applied, keptLocal };

  ProfileSync(CloudClient& client, ProfileRepository& repo, UserIdSource userId,
              const Clock& clock = SystemClock::instance());

  QCoro::Task<PullResult> pull();
  QCoro::Task<ProfilePushOutcome> push();

  // The remote row of a local profile (all columns the cloud keeps).
  static QJsonObject remoteRow(const Profile& p);
  // Remote date-times ("2026-01-01T00:00:00.123456+00:00"); invalid when the text is not one.
  static QDateTime parseRemoteTime(const QString& text);

 private:
  QCoro::Task<std::optional<QJsonObject>> fetch(QString userId);
  QCoro::Task<PullResult> apply(QString userId, std::optional<QJsonObject> row);
  QCoro::Task<> carryAllButNickname(QString userId);

  CloudClient* client_;
  ProfileRepository* repo_;
  UserIdSource userId_;
  const Clock* clock_;
};

// The first profile of a signed-in user on this device. The server is asked first: a profile that
// already exists there is taken as it is. Only when that pull succeeded and left no local profile is
// a default made (nickname from the email), so an offline start never invents a profile that would
// be newer than, and overwrite, the one the user chose elsewhere. Then, when the profile has no
// country, `guessedCountry` is set. Gives nothing when the pull failed (logged as
// "Bootstrap pullProfile failed: …") or the default could not be stored; the caller tries again later.
struct ProfileBootstrap {
  std::optional<Profile> profile;
  bool countrySet = false;  // the profile changed and wants a push
};
QCoro::Task<ProfileBootstrap> bootstrapProfile(SyncService& sync, ProfileRepository& repo, QString userId,
                                               QString email, std::optional<QString> guessedCountry);

}  // namespace qm
