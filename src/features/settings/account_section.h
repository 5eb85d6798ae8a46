#pragma once

// The account part of the settings page (`_AccountSection`): one row chosen by the latest sign-in
// snapshot (none yet counts as not configured):
//   not configured       cloud-off icon, "Account & Sync", the offline text, no action;
//   signed out           account icon, "Account & Sync", "Not logged in · sync disabled", the tonal
//                        button "Log in / Sign up" ("accountLoginButton");
//   signed in            verified icon, the email (or "Logged in"), "Logged in · auto sync", the text
//                        button "Log out" ("accountLogoutButton"); under it the sync indicator: the
//                        last run's outcome and time or "Syncing…" ("accountSyncStatus"), the rows
//                        still waiting ("accountSyncPending", hidden when none) and the text button
//                        "Sync now" ("accountSyncNowButton", disabled while a run goes). It follows the
//                        sync service's activity; a failed run shows in plain words, never as a dialog.
// Log in starts a sign-in here (a state the page carries back in the callback link, so that link and
// no other is taken without asking), opens the sign-in page with that state in the browser and, whether
// or not a browser opened, shows the waiting sheet: the address to copy and a field for the callback
// link. It closes by itself when the sign-in arrives, and shows why a link failed meanwhile. A pasted
// link that fails is said in the interface language, never in the client's or the system's words.
// Messages go to `say` (the page's notices), and only while the section still exists.

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QPushButton;

namespace qm {

class AppLocalizations;
class Registry;
class ThemeController;

// `_AccountTitle`: one line, never wrapped. Measured at 16 px; when wider than its room it is drawn at
// 16 × room ÷ width, kept between 10 and 16, so a long address shrinks instead of being cut short.
class AccountTitle final : public QLabel {
  Q_OBJECT
 public:
  explicit AccountTitle(QWidget* parent = nullptr);
  static qreal fittedPixelSize(qreal widthAt16, qreal room);
  qreal drawnPixelSize() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The sign-in page's address with `state` in its query ("…/auth.html?state=…").
QUrl signInPageAddress(const QString& page, const QString& state);

class AccountSection final : public QWidget {
  Q_OBJECT
 public:
  AccountSection(Registry& registry, ThemeController& theme, std::function<void(const QString&)> say,
                 QWidget* parent = nullptr);

  void setStrings(std::shared_ptr<const AppLocalizations> strings);
  void refresh();

  // `_openAuthPage`, `_showManualLoginDialog`, `_handleManualLogin`.
  QCoro::Task<> openAuthPage();
  QCoro::Task<> showManualLoginDialog(bool browserOpened = false);
  QCoro::Task<> handleManualLogin(QString text);

 private:
  Registry& registry_;
  ThemeController& theme_;
  std::function<void(const QString&)> say_;
  std::shared_ptr<const AppLocalizations> strings_;
  QLabel* icon_ = nullptr;
  AccountTitle* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QPushButton* login_ = nullptr;
  QPushButton* logout_ = nullptr;
  QWidget* syncRow_ = nullptr;
  QLabel* syncStatus_ = nullptr;
  QLabel* syncPending_ = nullptr;
  QPushButton* syncNow_ = nullptr;
  QUrl pageAddress_;  // the sign-in page with the state of the last Log in

  void refreshSync(bool signedIn);
};

}  // namespace qm
