#pragma once

// The local copy of a signed-in user's public profile and the rules for changing it.
//
// Contract:
// - Every write stamps `updated_at` (except markSynced and applyFromRemote, which carry the given
//   values) and, for local edits, empties `synced_at` so the profile is pushed.
// - Nicknames are 1 to 20 UTF-16 code units after trimming; the store refuses anything else
//   (ValidationError), so validation failures never reach the store or the server.
// - Uniqueness of nicknames is the server's; it is reported on push.

#include "base/clock.h"
#include "data/local/daos/profile_dao.h"

#include <QObject>

#include <optional>
#include <variant>

namespace qm {

enum class NicknameUpdateErrorKind { empty, tooLong, notSignedIn };

struct NicknameUpdateError {
  NicknameUpdateErrorKind kind;
};

// The profile after the update, or why nothing changed.
using NicknameUpdateResult = std::variant<Profile, NicknameUpdateError>;

class ProfileRepository final : public QObject {
  Q_OBJECT
 public:
  static constexpr int nicknameMaxLength = ProfileDao::nicknameMaxLength;

  explicit ProfileRepository(ProfileDao dao, const Clock& clock = SystemClock::instance(),
                             QObject* parent = nullptr)
      : QObject(parent), dao_(std::move(dao)), clock_(&clock) {}

  QCoro::Task<std::optional<Profile>> find(QString userId) { return dao_.findByUserId(std::move(userId)); }
  QCoro::Task<std::optional<Profile>> get(QString userId) { return find(std::move(userId)); }
  Watched<std::optional<Profile>> watch(QString userId) const { return dao_.watchByUserId(std::move(userId)); }

  // The existing profile; without one, inserts a pending profile with that nickname (no country, not
  // anonymous). Throws ValidationError when the nickname breaks the store's rule.
  QCoro::Task<Profile> ensure(QString userId, QString nickname);
  QCoro::Task<NicknameUpdateResult> updateNickname(QString userId, QString text);
  QCoro::Task<> updateCountry(QString userId, std::optional<QString> code);
  QCoro::Task<> updateAnonymousInLeaderboard(QString userId, bool value);
  // Inserts the row, or updates the present columns of the existing one, exactly as given.
  QCoro::Task<> applyFromRemote(ProfilePatch row);
  QCoro::Task<> markSynced(QString userId, QDateTime time);
  // The pull's write: the remote profile only when it is newer than the local one, decided in the
  // same statement that writes it (an edit made meanwhile is never overwritten). True when written.
  QCoro::Task<bool> applyFromRemoteIfNewer(ProfilePatch row);
  // The push's write-back: synced only when the profile still is `pushed` (the columns sent); false
  // when it was edited while the push was under way, so the edit stays pending.
  QCoro::Task<bool> markSynced(QString userId, QDateTime time, Profile pushed);

  // The nickname a new profile starts with: the email's part before the first "@", cut to 20 UTF-16
  // code units without splitting a surrogate pair; "User" when that leaves nothing.
  static QString defaultNickname(const QString& email);
  // `text` cut to at most `units` UTF-16 code units, never ending inside a surrogate pair.
  static QString cutToUnits(const QString& text, int units);

 Q_SIGNALS:
  // After every local edit (not after markSynced or applyFromRemote).
  void edited(const QString& userId);

 private:
  ProfileDao dao_;
  const Clock* clock_;
};

}  // namespace qm
