#pragma once

#include "data/local/daos/profile_dao.h"

#include <QObject>

#include <optional>

namespace qm {

// The local copy of a signed-in user's public profile. The rules for changing it (nickname
// cooldown, pushing to the cloud) arrive with the cloud account; reading and watching are here.
class ProfileRepository final : public QObject {
  Q_OBJECT
 public:
  explicit ProfileRepository(ProfileDao dao, QObject* parent = nullptr) : QObject(parent), dao_(std::move(dao)) {}

  QCoro::Task<std::optional<Profile>> get(QString userId) { return dao_.findByUserId(std::move(userId)); }
  Watched<std::optional<Profile>> watch(QString userId) const { return dao_.watchByUserId(std::move(userId)); }

 private:
  ProfileDao dao_;
};

}  // namespace qm
