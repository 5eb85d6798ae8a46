#include "app/main_shell.h"

#include "app/attribution_bridge.h"
#include "app/bottom_bar.h"
#include "app/break_end_dialog.h"
#include "app/focus_lock.h"
#include "app/pager.h"
#include "base/async.h"
#include "base/log.h"
#include "core/registry.h"
#include "core/services/notifications.h"
#include "core/services/reminder_wiring.h"
#include "core/services/tray.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/deferred_page.h"
#include "core/widgets/reading_column.h"
#include "core/widgets/snack_bar.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "data/sync/sync_service.h"
#include "features/settings/settings_screen.h"
#include "features/timer/screen/timer_screen.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations.h"

#include "features/history/history_screen.h"
#include "features/tasks/task_edit_sheet.h"
#include "features/tasks/task_list_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

AppSettings settingsOrDefaults(Registry& registry) {
  try {
    return registry.settingsProvider().state().read().value_or(AppSettings{});
  } catch (...) {
    return AppSettings{};
  }
}

// The break's own mode when the modes are split and one is set, else the pomodoro mode.
QString effectiveBreakNotifyMode(const AppSettings& s) {
  if (s.splitNotifyMode && s.breakNotifyMode && !s.breakNotifyMode->isEmpty()) return *s.breakNotifyMode;
  return s.pomodoroNotifyMode;
}

bool isForeground(const QString& mode) {
  return mode == QLatin1String("foreground");
}

// The result is the indicator's (the service publishes it); a failure is one log line, never a
// dialog.
QCoro::Task<> syncIgnoringFailure(SyncService* sync) {
  try {
    auto run = sync->syncNow();
    co_await std::move(run);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Sync failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    log::debug(QStringLiteral("Sync failed"));
  }
}

// The task list's rows stay readable on a wide screen.
constexpr int kTaskColumnWidth = 760;

}  // namespace

ShellArrangement shellArrangementFor(int width) {
  ShellArrangement a;
  a.wide = width >= ShellArrangement::kWideFrom;
  // The timer's column (ring and controls) fits from 360; wider windows give it up to 480.
  if (a.wide) a.paneWidth = std::clamp(int(std::lround(width * 0.4)), 360, 480);
  return a;
}

MainShell::MainShell(Registry& registry, ThemeController& theme, ShellServices services, QWidget* parent)
    : QWidget(parent), registry_(registry), theme_(theme), services_(services) {
  setObjectName(QStringLiteral("mainWindow"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  focusLock_ = new FocusLock(this, this);
  focusSyncTimer_ = new QTimer(this);
  focusSyncTimer_->setSingleShot(true);
  focusSyncTimer_->setInterval(1000);
  connect(focusSyncTimer_, &QTimer::timeout, this, &MainShell::onFocusSyncTimer);

  editorHook_ = [this](std::optional<Task> task, std::optional<QString> parentId) {
    return showTaskEditSheet(this, registry_, std::move(task), std::move(parentId));
  };
  buildPages();
  installShortcuts();

  TimerEngine& engine = registry_.timerProvider();
  lastPendingAttribution_ = engine.state().pendingAttributionSessionId;
  lastBreakEndedTick_ = engine.state().breakEndedTick;
  connect(&engine, &TimerEngine::stateChanged, this, &MainShell::onTimerState);
  registry_.pendingInitialTabProvider().listen(this, [this] { onPendingTab(); });
  connect(&registry_, &Registry::localeChanged, this, &MainShell::retranslate);
  connect(&registry_.settingsProvider(), &SettingsNotifier::changed, this, [this] {
    if (services_.notifications) services_.notifications->setDeadlineNotifyMode(registry_.deadlineNotifyModeProvider());
  });
  if (services_.notifications) services_.notifications->setDeadlineNotifyMode(registry_.deadlineNotifyModeProvider());

  if (TrayHost* tray = services_.tray) {
    connect(tray, &TrayHost::leftClicked, this, [this] {
      bringToFront();
      if (registry_.timerProvider().state().status != TimerStatus::idle) showTab(1);
    });
    connect(tray, &TrayHost::rightClicked, this, [this] {
      if (services_.tray) services_.tray->popUpMenu();
    });
    connect(tray, &TrayHost::showChosen, this, &MainShell::bringToFront);
    connect(tray, &TrayHost::quitChosen, this, &MainShell::quit);
  }
  retranslate();
  // A tab asked for before the shell existed (a launching "open" link).
  onPendingTab();
}

MainShell::~MainShell() {
  focusSyncTimer_->stop();
  if (services_.notifications) {
    services_.notifications->setInAppReminderHost({});
    services_.notifications->setActivationHandler({});
  }
}

void MainShell::buildPages() {
  // Laid out by hand (arrange): in a wide window the timer pane runs the full height beside the bar.
  pager_ = new Pager(this);
  bottomBar_ = new BottomBar(theme_, this);

  snacks_ = new SnackBarHost(this);
  snacks_->setObjectName(QStringLiteral("snackBars"));
  // Notices float above the tabs, never over them.
  snacks_->keepAbove(bottomBar_);
  openSheet_ = defaultAttributionSheetOpener(registry_, theme_, *snacks_);

  auto* tasks = new TaskListScreen(registry_, theme_, *snacks_);
  connect(tasks, &TaskListScreen::editTaskRequested, this,
          [this](const Task& task) { openTaskEditor(task, std::nullopt); });
  connect(tasks, &TaskListScreen::addSubtaskRequested, this,
          [this](const QString& parentId) { openTaskEditor(std::nullopt, parentId); });
  connect(tasks, &TaskListScreen::newTaskRequested, this, [this] { openTaskEditor(std::nullopt, std::nullopt); });
  connect(tasks, &TaskListScreen::settingsRequested, this, &MainShell::openSettings);
  pager_->addPage(inReadingColumn(tasks, kTaskColumnWidth));
  // The tasks page is the one on screen at start; the other two are built after the first frame.
  timerPage_ = new DeferredPage([this] {
    timerScreen_ = new TimerScreen(registry_, theme_);
    return timerScreen_;
  });
  pager_->addPage(timerPage_);
  historyPage_ = new DeferredPage([this] { return new history::HistoryScreen(registry_, theme_); });
  pager_->addPage(historyPage_);
  connect(pager_, &Pager::positionChanged, bottomBar_,
          [this] { bottomBar_->setPagePosition(pager_->scrollPosition()); });
  // A switch of tabs takes the focus along when it was in the page being left (and always for the
  // Ctrl+1/2/3 keys): it moves to the first control of the page shown once the pages have settled.
  // Focus in the timer pane of a wide window stays there: that pane was not left.
  connect(pager_, &Pager::currentIndexChanged, this, [this](int index) {
    QWidget* focused = QApplication::focusWidget();
    const QWidget* pinned = pager_->page(pager_->pinnedIndex());
    const bool inPinned = focused && pinned && pinned->isAncestorOf(focused);
    pendingFocusPage_ = !focused || (pager_->isAncestorOf(focused) && !inPinned) ? index : -1;
    focusSettledPage();
  });
  connect(pager_, &Pager::positionChanged, this, &MainShell::focusSettledPage);
  connect(bottomBar_, &BottomBar::tabRequested, pager_, &Pager::animateTo);
  arrange();
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
}

void MainShell::installShortcuts() {
  for (int i = 0; i < 3; ++i) {
    auto* s = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
    s->setObjectName(QStringLiteral("shortcutTab%1").arg(i + 1));
    connect(s, &QShortcut::activated, this, [this, i] {
      if (tabsBlocked()) return;
      showTab(i);
    });
  }
  auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  quitKey->setObjectName(QStringLiteral("shortcutQuit"));
  quitKey->setContext(Qt::ApplicationShortcut);
  connect(quitKey, &QShortcut::activated, this, &MainShell::quit);
  // Ctrl+, as desktop applications open their preferences.
  auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  settingsKey->setObjectName(QStringLiteral("shortcutSettings"));
  connect(settingsKey, &QShortcut::activated, this, [this] {
    if (!tabsBlocked()) openSettings();
  });
  auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
  spaceKey_ = space;
  space->setObjectName(QStringLiteral("shortcutStartPause"));
  connect(space, &QShortcut::activated, this, [this] {
    // A focused button of the timer owns Space itself (TimerControls), so this fires only when no
    // button has the focus: one press, one action.
    if (!timerHasKeys() || tabsBlocked()) return;
    timerScreen()->toggleStartPause();
  });
  // Space belongs to the timer only while the timer tab is shown; elsewhere it types and toggles.
  connect(pager_, &Pager::currentIndexChanged, this, &MainShell::updateSpaceKey);
  updateSpaceKey();
}

bool MainShell::timerHasKeys() const {
  // In a wide window the timer pane is reached by Ctrl+2 or Tab, which put the focus on its buttons:
  // the focused button takes Space itself (the main one starts, pauses and resumes), so the list
  // beside it keeps Space for its own rows and fields.
  return !arrangement_.wide && pager_->currentIndex() == 1;
}

void MainShell::updateSpaceKey() {
  if (spaceKey_) spaceKey_->setEnabled(timerHasKeys());
}

void MainShell::showTab(int index) {
  if (index < 0 || index >= pager_->count()) return;
  pager_->animateTo(index);
  // The page shown takes the focus (in a wide window the timer pane is in view already).
  pendingFocusPage_ = index;
  focusSettledPage();
}

void MainShell::arrange() {
  const ShellArrangement next = shellArrangementFor(width());
  const int barHeight = bottomBar_->minimumHeight();
  const bool changed = next.wide != arrangement_.wide;
  if (changed) {
    bottomBar_->setShownItems(next.wide ? QList<int>{0, 2} : QList<int>{0, 1, 2});
    // Leaving the wide window with the focus in the timer: the timer tab is where the user is.
    QWidget* focused = QApplication::focusWidget();
    const bool inTimer = focused && pager_->page(1)->isAncestorOf(focused);
    if (!next.wide) pager_->unpin(inTimer);
  }
  arrangement_ = next;
  // Unpinned before a narrower size and pinned after a wider one: a pane in a pager too narrow for it
  // would squeeze the pages to nothing for a moment, and a list squeezed so forgets its scrolling.
  pager_->setGeometry(next.wide ? rect() : QRect(0, 0, width(), std::max(0, height() - barHeight)));
  if (next.wide) pager_->setPinned(1, next.paneWidth, barHeight);
  if (changed) updateSpaceKey();
  bottomBar_->setGeometry(0, height() - barHeight, next.wide ? pager_->scrollRect().width() : width(), barHeight);
  bottomBar_->raise();
  bottomBar_->setPagePosition(pager_->scrollPosition());
}

bool MainShell::tabsBlocked() const {
  // A sheet or dialog over the window owns the keyboard.
  if (attributionOpenFor_ || breakDialogOpen_ || QApplication::activeModalWidget()) return true;
  if (settingsPage_ && settingsPage_->isVisible()) return true;
  const auto sheets = findChildren<BottomSheet*>();
  return std::any_of(sheets.begin(), sheets.end(), [](const BottomSheet* s) { return s->isVisible(); });
}

SettingsScreen* MainShell::settingsScreen() const {
  return settingsPage_;
}

void MainShell::openSettings() {
  if (!settingsPage_) {
    settingsPage_ = new SettingsScreen(registry_, theme_,
                                       SettingsServices{services_.autostart, services_.audio, snacks_}, this);
  }
  settingsPage_->showOverParent();
}

void MainShell::openTaskEditor(std::optional<Task> task, std::optional<QString> parentId) {
  if (editorHook_) detach(editorHook_(std::move(task), std::move(parentId)), QStringLiteral("Task editor failed: "));
}

void MainShell::focusSettledPage() {
  if (pendingFocusPage_ < 0 || !pager_->isSettledOn(pendingFocusPage_)) return;
  QWidget* page = pager_->page(std::exchange(pendingFocusPage_, -1));
  if (!page || !isVisible()) return;
  if (auto* deferred = qobject_cast<DeferredPage*>(page)) deferred->build();
  if (QWidget* focused = QApplication::focusWidget(); focused && page->isAncestorOf(focused)) return;
  // The focus chain runs through the whole window; its first member inside the page takes the focus.
  int guard = 0;
  for (QWidget* w = page->nextInFocusChain(); w && w != page && guard < 10000; w = w->nextInFocusChain(), ++guard) {
    if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

TimerScreen* MainShell::timerScreen() {
  timerPage_->build();
  return timerScreen_;
}

void MainShell::setFocusSyncDelay(int ms) {
  focusSyncTimer_->setInterval(ms);
}

void MainShell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme_.theme().background);
  if (!firstFrame_) {
    firstFrame_ = true;
    // A timer left running would wake a hidden window once more for nothing.
    if (firstFrameFallback_) firstFrameFallback_->stop();
    // After this frame has been handed to the window system.
    QTimer::singleShot(0, this, &MainShell::onFirstFrame);
  }
}

// What waits for the first frame (the tray among it) must not wait forever for a window the window
// manager keeps unmapped: a few seconds after showing, it runs without a frame.
void MainShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (firstFrame_ || firstFrameFallback_) return;
  firstFrameFallback_ = new QTimer(this);
  firstFrameFallback_->setSingleShot(true);
  connect(firstFrameFallback_, &QTimer::timeout, this, [this] {
    if (firstFrame_) return;
    firstFrame_ = true;
    onFirstFrame();
  });
  firstFrameFallback_->start(3000);
}

void MainShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void MainShell::onFirstFrame() {
  wireNotifications();
  initSync();
  onPendingTab();
  Q_EMIT firstFrameShown();
  QTimer::singleShot(0, this, [this] {
    timerPage_->build();
    historyPage_->build();
  });
  // A work phase that ended while the application was closed waits for its attribution.
  const TimerState& s = registry_.timerProvider().state();
  if (s.pendingAttributionSessionId && !attributionOpenFor_) {
    lastPendingAttribution_ = s.pendingAttributionSessionId;
    pager_->animateTo(1);
    detach(runAttributionLoop(*s.pendingAttributionSessionId), QStringLiteral("Attribution sheet failed: "));
  }
}

void MainShell::wireNotifications() {
  AppNotifications* n = services_.notifications;
  if (!n) return;
  TaskRepository* tasks = &registry_.taskRepoProvider();
  n->setMissedReminderSource(missedRemindersFrom(*tasks));
  n->setRemindedSink(markRemindedIn(*tasks));
  n->setReminderLookup(currentReminderIn(*tasks));
  QPointer<MainShell> self(this);
  n->setInAppReminderHost(InAppReminderHost{[self] { return self && self->isVisible() && !self->isMinimized(); },
                                            [self](const QString& heading, const ReminderItem& item) {
                                              if (!self) return;
                                              QString title;
                                              for (const QString& tag : item.tags)
                                                title += QStringLiteral("#") + tag + QStringLiteral(" ");
                                              self->snacks_->show(heading + QStringLiteral("  ·  ") + title +
                                                                  item.title);
                                            }});
  n->setActivationHandler([self] {
    if (self) self->bringToFront();
  });
  detach(tasks->rescheduleAllReminders(), QStringLiteral("Reminder scheduling failed: "));
  registry_.reminderFollowerProvider();
  detach(n->fireCatchUpReminders(), QStringLiteral("Catch-up reminders failed: "));
}

void MainShell::retranslate() {
  const auto strings = registry_.stringsProvider();
  const QString locale = registry_.localeProvider();
  setWindowTitle(strings->appTitle());
  const QStringList labels{strings->tabPotato(), strings->tabTomato(), strings->tabWarehouse()};
  QStringList tips;
  for (int i = 0; i < 3; ++i) tips << QStringLiteral("%1 (Ctrl+%2)").arg(labels[i]).arg(i + 1);
  bottomBar_->setLabels(labels, tips);
  if (locale == lastLocale_) return;
  lastLocale_ = locale;
  if (services_.notifications) services_.notifications->setLocale(locale);
  if (TrayHost* tray = services_.tray) {
    tray->setToolTip(strings->appTitle());
    tray->setMenu(strings->trayShow(), strings->trayQuit());
  }
}

void MainShell::bringToFront() {
  qm::bringToFront(this);
}

void MainShell::quit() {
  quitting_ = true;
  Q_EMIT quitRequested();
}

void MainShell::closeEvent(QCloseEvent* event) {
  if (quitting_) {
    event->accept();
    return;
  }
  event->ignore();
  // With a tray the window waits there; without one a hidden window could never be brought back.
  if (services_.tray && services_.tray->isAvailable()) {
    hide();
  } else {
    showMinimized();
  }
}

void MainShell::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    kickFocusSync();
    // Reminder timers count time awake only: fire what fell due while the machine slept.
    if (services_.notifications) services_.notifications->recheckReminders();
  }
  QWidget::changeEvent(event);
}

// ---- Timer reactions --------------------------------------------------------------------------

void MainShell::onTimerState(const TimerState& state) {
  if (state.pendingAttributionSessionId != lastPendingAttribution_) {
    lastPendingAttribution_ = state.pendingAttributionSessionId;
    if (state.pendingAttributionSessionId && firstFrame_) {
      const QString sessionId = *state.pendingAttributionSessionId;
      if (isForeground(settingsOrDefaults(registry_).pomodoroNotifyMode)) bringToFront();
      pager_->animateTo(1);
      QPointer<MainShell> self(this);
      QTimer::singleShot(0, this, [this, sessionId] {
        if (attributionOpenFor_ == sessionId) return;
        detach(runAttributionLoop(sessionId), QStringLiteral("Attribution sheet failed: "));
      });
    }
  }
  if (state.breakEndedTick != lastBreakEndedTick_) {
    const bool ended = state.breakEndedTick > lastBreakEndedTick_;
    lastBreakEndedTick_ = state.breakEndedTick;
    if (ended) {
      pager_->animateTo(1);
      if (isForeground(effectiveBreakNotifyMode(settingsOrDefaults(registry_)))) {
        bringToFront();
        QTimer::singleShot(0, this, [this] {
          if (!breakDialogOpen_) detach(showBreakEndDialog(), QStringLiteral("Break-end dialog failed: "));
        });
      }
    }
  }
}

QCoro::Task<> MainShell::runAttributionLoop(QString sessionId) {
  QPointer<MainShell> self(this);
  const AppSettings settings = settingsOrDefaults(registry_);
  const bool lock = settings.forceFocusOnPhaseEnd && isForeground(settings.pomodoroNotifyMode);
  attributionOpenFor_ = sessionId;
  if (lock) {
    focusLocked_ = true;
    focusLock_->engage();
  }
  auto draft = newAttributionDraft();
  while (self) {
    auto sheet = openSheet_(this, sessionId, draft);
    const AttributionStep step = co_await std::move(sheet);
    if (!self) break;
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    if (step.kind == AttributionStep::Kind::OpenAddSub || step.kind == AttributionStep::Kind::OpenEdit) {
      if (editorHook_) {
        auto edit = step.kind == AttributionStep::Kind::OpenEdit ? editorHook_(step.task, std::nullopt)
                                                                 : editorHook_(std::nullopt, step.parentId);
        co_await std::move(edit);
      }
      continue;
    }
    break;
  }
  if (!self) co_return;
  if (attributionOpenFor_ == sessionId) attributionOpenFor_.reset();
  if (lock) {
    focusLocked_ = false;
    focusLock_->release();
  }
}

QCoro::Task<> MainShell::showBreakEndDialog() {
  QPointer<MainShell> self(this);
  const AppSettings settings = settingsOrDefaults(registry_);
  const bool lock = settings.forceFocusOnPhaseEnd && isForeground(effectiveBreakNotifyMode(settings));
  breakDialogOpen_ = true;
  if (lock) {
    focusLocked_ = true;
    focusLock_->engage();
  }
  const bool zh = registry_.stringsProvider()->localeName() == QLatin1String("zh");
  auto ask = askBreakEnd(this, zh);
  const bool startNext = co_await std::move(ask);
  if (!self) co_return;
  breakDialogOpen_ = false;
  if (startNext) detach(registry_.timerProvider().start(), QStringLiteral("Timer start failed: "));
  if (lock) {
    focusLocked_ = false;
    focusLock_->release();
  }
}

// ---- Pending tab ------------------------------------------------------------------------------

void MainShell::onPendingTab() {
  const std::optional<int> tab = registry_.pendingInitialTabProvider().get();
  if (!tab || *tab < 0 || *tab >= 3) return;
  if (isVisible()) {
    showTab(*tab);
  } else if (*tab != pager_->pinnedIndex()) {
    pager_->setPosition(*tab);
  }
  QPointer<MainShell> self(this);
  const int asked = *tab;
  QTimer::singleShot(0, this, [this, asked] {
    // Cleared only if nobody asked for another tab meanwhile.
    if (registry_.pendingInitialTabProvider().get() == asked) registry_.pendingInitialTabProvider().set(std::nullopt);
  });
}

// ---- Sync -------------------------------------------------------------------------------------

void MainShell::kickFocusSync() {
  focusSyncTimer_->start();
}

void MainShell::onFocusSyncTimer() {
  const auto snapshot = registry_.authStateProvider().get().read();
  if (!snapshot || !snapshot->user) return;
  detach(syncIgnoringFailure(&registry_.syncServiceProvider()));
}

void MainShell::initSync() {
  registry_.autoSyncTriggerProvider();
  const std::optional<QString> user = registry_.authServiceProvider().currentUserId();
  if (user) {
    claimOrphans(*user);
    registry_.syncServiceProvider().startRealtime(*user);
    detach(syncIgnoringFailure(&registry_.syncServiceProvider()));
  }
  previousUserId_ = user;
  connect(&registry_.authServiceProvider(), &AuthService::changed, this, &MainShell::onAuthChanged);
  cacheUserId(user);
}

void MainShell::onAuthChanged(const AuthStateSnapshot& snapshot) {
  const std::optional<QString> next = snapshot.userId();
  const std::optional<QString> previous = previousUserId_;
  previousUserId_ = next;
  if (next && next != previous) {
    claimOrphans(*next);
    registry_.syncServiceProvider().startRealtime(*next);
    detach(syncIgnoringFailure(&registry_.syncServiceProvider()));
    cacheUserId(next);
    return;
  }
  if (!next && previous) registry_.syncServiceProvider().stopRealtime();
  cacheUserId(next);
}

void MainShell::claimOrphans(const QString& userId) {
  detach(registry_.taskRepoProvider().claimOrphans(userId), QStringLiteral("Claiming tasks failed: "));
  detach(registry_.pomodoroRepoProvider().claimOrphans(userId), QStringLiteral("Claiming sessions failed: "));
}

void MainShell::cacheUserId(const std::optional<QString>& userId) {
  detach(registry_.settingsRepoProvider().setString(QStringLiteral("_auth_cached_user_id"), userId.value_or(QString())),
         QStringLiteral("Caching the user failed: "));
}

}  // namespace qm
