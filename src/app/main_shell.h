#pragma once

#include "app/attribution_bridge.h"
#include "data/local/records.h"
#include "data/sync/auth_service.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QShortcut;
class QTimer;

namespace qm {

class AppNotifications;
class AutostartService;
class BellAudioService;
class SettingsScreen;
class BottomBar;
class FocusLock;
class Pager;
class Registry;
class SnackBarHost;
class ThemeController;
class DeferredPage;
class TimerScreen;
class TrayHost;
struct TimerState;

// How the shell arranges itself at a window width: from `kWideFrom` logical pixels on, the timer is a
// pane beside the other pages (`paneWidth` wide), and the bottom bar offers tasks and history only.
struct ShellArrangement {
  static constexpr int kWideFrom = 900;
  bool wide = false;
  int paneWidth = 0;
};
ShellArrangement shellArrangementFor(int width);

// Platform services the shell talks to; each may be null (no tray, no notification service).
struct ShellServices {
  TrayHost* tray = nullptr;
  AppNotifications* notifications = nullptr;
  AutostartService* autostart = nullptr;  // the settings page's launch-at-startup switch
  BellAudioService* audio = nullptr;      // the settings page's preview buttons
};

// Opens the task editor: on a task, for a new top-level task (no task, no parent), or for a new
// subtask under `parentId`. Completes when the editor has closed. The shell starts with the task
// editor sheet (when the build has it); tests may put another in its place.
using TaskEditorHook = std::function<QCoro::Task<>(std::optional<Task> task, std::optional<QString> parentId)>;

// The main window: three pages (tasks, timer, history) over a bottom bar, and the place where the
// application answers the timer and the desktop.
//
// - Closing hides the window to the tray; without a tray it is minimised instead, so it can always be
//   brought back. Only quit() (the tray's Quit, Ctrl+Q) ends the process.
// - A finished work phase switches to the timer tab and opens the attribution sheet; a finished break
//   switches to the timer tab and, in the "foreground" mode, shows the break-end dialog. While either
//   is open the focus lock may keep the window in front.
// - Regaining the focus syncs one second after the last focus, when a user is signed in.
// - A tab asked for by a link (pendingInitialTabProvider) is shown and the request cleared.
// - From about 900 pixels wide the timer stands beside the task list (shellArrangementFor). Going
//   from one arrangement to the other only moves pages: focus, scroll positions and open sheets stay.
//   Where the narrow window shows the timer tab (Ctrl+2, a tray click, a link) the wide one moves the
//   focus into the timer pane, whose focused button takes Space.
class MainShell final : public QWidget {
  Q_OBJECT
 public:
  MainShell(Registry& registry, ThemeController& theme, ShellServices services, QWidget* parent = nullptr);
  ~MainShell() override;

  Pager* pager() const { return pager_; }
  BottomBar* bottomBar() const { return bottomBar_; }
  // The timer page, built now if the shell has not yet built it.
  TimerScreen* timerScreen();
  bool isWide() const { return arrangement_.wide; }
  // Shows tab `index`: the pages scroll to it, or, for the timer in a wide window, the focus goes to
  // the timer pane.
  void showTab(int index);
  SnackBarHost* snackBars() const { return snacks_; }
  FocusLock& focusLock() const { return *focusLock_; }
  bool isFocusLocked() const { return focusLocked_; }
  // Whether the first frame has been drawn (links that open sheets wait for it).
  bool hasFirstFrame() const { return firstFrame_; }

  void setTaskEditorHook(TaskEditorHook hook) { editorHook_ = std::move(hook); }
  // How the attribution sheet is shown (tests stand in for the sheet).
  void setAttributionSheetOpener(AttributionSheetOpener opener) { openSheet_ = std::move(opener); }
  // Opens the settings page over the shell (the gear button); the page open already is raised.
  void openSettings();
  SettingsScreen* settingsScreen() const;
  // Opens the task editor through the hook, when there is one (links, the task list).
  void openTaskEditor(std::optional<Task> task, std::optional<QString> parentId);
  // The focus-sync debounce (1 s); tests shorten it.
  void setFocusSyncDelay(int ms);

  // Restores, shows, raises and focuses the window; failures are ignored.
  void bringToFront();
  // Asks to end the process (the tray's Quit, Ctrl+Q); the application quits on quitRequested.
  void quit();
  // The title, bottom-bar labels, tray tooltip and tray menu in the current language.
  void retranslate();

 Q_SIGNALS:
  void firstFrameShown();
  void quitRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void focusSettledPage();

 private:
  void buildPages();
  void installShortcuts();
  void arrange();
  bool timerHasKeys() const;
  void updateSpaceKey();
  void onFirstFrame();
  void onTimerState(const TimerState& state);
  void onPendingTab();
  void kickFocusSync();
  void onFocusSyncTimer();
  void initSync();
  void onAuthChanged(const AuthStateSnapshot& next);
  void claimOrphans(const QString& userId);
  void cacheUserId(const std::optional<QString>& userId);
  void wireNotifications();
  bool tabsBlocked() const;
  QCoro::Task<> runAttributionLoop(QString sessionId);
  QCoro::Task<> showBreakEndDialog();

  Registry& registry_;
  ThemeController& theme_;
  ShellServices services_;
  Pager* pager_ = nullptr;
  BottomBar* bottomBar_ = nullptr;
  ShellArrangement arrangement_;
  QShortcut* spaceKey_ = nullptr;
  DeferredPage* timerPage_ = nullptr;
  DeferredPage* historyPage_ = nullptr;
  TimerScreen* timerScreen_ = nullptr;
  SnackBarHost* snacks_ = nullptr;
  QPointer<SettingsScreen> settingsPage_;
  FocusLock* focusLock_ = nullptr;
  QTimer* focusSyncTimer_ = nullptr;
  TaskEditorHook editorHook_;
  AttributionSheetOpener openSheet_;
  bool firstFrame_ = false;
  QTimer* firstFrameFallback_ = nullptr;
  // The page whose first control takes the focus once the pages settle; -1: none.
  int pendingFocusPage_ = -1;
  bool focusLocked_ = false;
  bool quitting_ = false;
  std::optional<QString> lastPendingAttribution_;
  int lastBreakEndedTick_ = 0;
  std::optional<QString> attributionOpenFor_;
  bool breakDialogOpen_ = false;
  std::optional<QString> previousUserId_;
  QString lastLocale_;
};

}  // namespace qm
