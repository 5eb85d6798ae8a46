#pragma once

// The profile part of the settings page (`_ProfileSection`), under the account row:
//   "profileNicknameRow"   badge icon, "Nickname", the nickname (or "Anonymous"), edit icon; opens the
//                          nickname dialog, saves through the profile repository and pushes; a refused
//                          (taken) nickname is said as "This nickname is taken. Try another.";
//   "profileCountryRow"    globe icon, "Country / Region", flag and localized name (or "Not set"),
//                          drop-down icon; opens the country list;
//   "profileAnonymousRow"  eye-off icon, "Anonymous on leaderboard" with its explanation and the
//                          switch "profileAnonymousSwitch";
//   "profileSignedOutNote" shown only when nobody is signed in, when the rows are disabled.
// The rows are drawn from the current profile's stream; every change goes through the repository and
// is followed by a background push. While signed in, the first draw for a user bootstraps the profile
// (bootstrapProfile): tried again on later draws until its pull has reached the server.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace qm {

class ActionRow;
class AppLocalizations;
class Registry;
class ThemeController;
struct Profile;

class ProfileSection final : public QWidget {
  Q_OBJECT
 public:
  ProfileSection(Registry& registry, ThemeController& theme, std::function<void(const QString&)> say,
                 QWidget* parent = nullptr);

  void setStrings(std::shared_ptr<const AppLocalizations> strings);
  void refresh();

  // `_editNickname`, the country list, the switch (algorithms of the section, awaited by tests).
  QCoro::Task<> editNickname();
  QCoro::Task<> saveNickname(QString text);
  QCoro::Task<> chooseCountry();
  QCoro::Task<> setAnonymous(bool on);

 private:
  QCoro::Task<> maybeBootstrap();
  void kickPush();
  QCoro::Task<> pushInBackground();
  std::optional<QString> userId() const;
  // The profile on screen now; nothing while it loads, fails or is absent.
  std::optional<Profile> currentProfile() const;

  Registry& registry_;
  ThemeController& theme_;
  std::function<void(const QString&)> say_;
  std::shared_ptr<const AppLocalizations> strings_;
  std::optional<QString> bootstrapped_;
  bool bootstrapping_ = false;

  ActionRow* nicknameRow_ = nullptr;
  QLabel* nicknameIcon_ = nullptr;
  QLabel* nicknameTitle_ = nullptr;
  QLabel* nicknameValue_ = nullptr;
  QLabel* nicknameEdit_ = nullptr;
  ActionRow* countryRow_ = nullptr;
  QLabel* countryIcon_ = nullptr;
  QLabel* countryTitle_ = nullptr;
  QLabel* countryValue_ = nullptr;
  QLabel* countryDrop_ = nullptr;
  QWidget* anonymousRow_ = nullptr;
  QLabel* anonymousIcon_ = nullptr;
  QLabel* anonymousTitle_ = nullptr;
  QLabel* anonymousExplain_ = nullptr;
  QCheckBox* anonymous_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace qm
