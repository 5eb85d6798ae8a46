#pragma once

// Recording fakes of the desktop services, for tests of the shell and of the services' own rules.
// Header-only and built on the qm_core interfaces alone.

#include "core/services/audio.h"
#include "core/services/autostart.h"
#include "core/services/notifications.h"
#include "core/services/tray.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <stdexcept>

namespace qm::test {

// The whole notification service, recording what it is told. notify() can be made to fail.
class FakeNotifications final : public AppNotifications {
 public:
  struct Toast {
    QString title;
    QString body;
  };
  struct Scheduled {
    QString taskId;
    QString title;
    QStringList tags;
    bool isSubtask = false;
    QDateTime at;
  };

  void setLocale(const QString& l) override { locale = l; }
  QCoro::Task<> init() override {
    ++initCalls;
    co_return;
  }
  QCoro::Task<> notify(QString title, QString body) override {
    if (fail) throw std::runtime_error("notification failed");
    toasts.append({title, body});
    co_return;
  }
  void scheduleReminder(const QString& taskId, const QString& title, const QStringList& tags, bool isSubtask,
                        const QDateTime& at) override {
    scheduled.removeIf([&](const Scheduled& s) { return s.taskId == taskId; });
    scheduled.append({taskId, title, tags, isSubtask, at});
  }
  void cancelReminder(const QString& taskId) override {
    scheduled.removeIf([&](const Scheduled& s) { return s.taskId == taskId; });
    cancelled.append(taskId);
  }
  void setDeadlineNotifyMode(const QString& mode) override { deadlineNotifyMode = mode; }
  void setRemindedSink(RemindedSink sink) override { remindedSink = std::move(sink); }
  void setMissedReminderSource(MissedReminderSource source) override { missedSource = std::move(source); }
  void setInAppReminderHost(InAppReminderHost host) override { inApp = std::move(host); }
  void setActivationHandler(std::function<void()> raise) override { raiseWindow = std::move(raise); }
  QCoro::Task<> fireCatchUpReminders() override {
    ++catchUpCalls;
    co_return;
  }
  void recheckReminders() override { ++rechecks; }
  bool initialised() const override { return initCalls > 0; }

  // What a click on a toast does.
  void clickToast() const {
    if (raiseWindow) raiseWindow();
  }

  QString locale;
  QString deadlineNotifyMode;
  int initCalls = 0;
  int catchUpCalls = 0;
  int rechecks = 0;
  bool fail = false;
  QList<Toast> toasts;
  QList<Scheduled> scheduled;  // pending, one per task
  QStringList cancelled;
  RemindedSink remindedSink;
  MissedReminderSource missedSource;
  InAppReminderHost inApp;
  std::function<void()> raiseWindow;
};

// A notification area: records icons, tooltips, menus and messages; emits clicks on request.
class FakeTray final : public TrayHost {
 public:
  bool isAvailable() const override { return available; }
  QString trySetIcon(const QString& name) override {
    if (!iconError.isEmpty()) return iconError;
    icons.append(name);
    return {};
  }
  void setToolTip(const QString& text) override { toolTip = text; }
  void setMenu(const QString& showLabel, const QString& quitLabel) override { menu = {showLabel, quitLabel}; }
  void popUpMenu() override { ++menuPopups; }
  bool showMessage(const QString& title, const QString& body) override {
    if (!available) return false;
    messages.append(title + QLatin1Char('\n') + body);
    return true;
  }

  void clickLeft() { Q_EMIT leftClicked(); }
  void clickRight() { Q_EMIT rightClicked(); }
  void chooseShow() { Q_EMIT showChosen(); }
  void chooseQuit() { Q_EMIT quitChosen(); }
  void clickMessage() { Q_EMIT messageClicked(); }

  QString shownIcon() const { return icons.isEmpty() ? QString() : icons.last(); }

  bool available = true;
  QString iconError;  // when set, every icon change fails with it
  QStringList icons;
  QString toolTip;
  QStringList menu;
  int menuPopups = 0;
  QStringList messages;
};

class FakeAutostart final : public AutostartService {
 public:
  void init(const QString& name, const QString& path) override {
    appName = name;
    executablePath = path;
  }
  void sync(bool enabled) override {
    syncs.append(enabled);
    enabled_ = enabled;
  }
  bool isEnabled() const override { return enabled_; }

  QString appName;
  QString executablePath;
  QList<bool> syncs;

 private:
  bool enabled_ = false;
};

class FakeProtocol final : public UrlSchemeRegistration {
 public:
  void registerScheme() override { ++registrations; }
  int registrations = 0;
};

// The bell service: records bells (only while enabled) and previews; a preview "plays" until it is
// pressed again or finishPlaying() is called.
class FakeAudio final : public BellAudioService {
 public:
  void playBell(QString sound) override {
    requests.append(sound);
    if (!enabled_) return;
    bells.append(sound);
  }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  bool enabled() const override { return enabled_; }
  void previewBell(QString sound) override {
    previews.append(sound);
    if (noOutput) {
      Q_EMIT previewFailed();
      return;
    }
    if (playing_ && playingSound_ == sound) {
      setPlaying(false, {});
      return;
    }
    setPlaying(true, sound);
  }
  bool isPlaying() const override { return playing_; }
  void finishPlaying() { setPlaying(false, {}); }

  QStringList bells;     // played while enabled
  QStringList requests;  // every playBell call
  QStringList previews;
  bool noOutput = false;  // previews fail as on a machine without an audio device

 private:
  void setPlaying(bool playing, const QString& sound) {
    playingSound_ = sound;
    if (playing_ == playing) return;
    playing_ = playing;
    Q_EMIT playingChanged(playing);
  }
  bool enabled_ = false;
  bool playing_ = false;
  QString playingSound_;
};

// The platform side of toasts, for tests of the notification service.
class FakeToastSink final : public ToastSink {
 public:
  QCoro::Task<bool> init(ToastIdentity id) override {
    identity = id;
    co_return available;
  }
  QCoro::Task<> show(ToastRequest toast) override {
    if (fail) throw std::runtime_error("toast refused");
    shown.append(toast);
    co_return;
  }
  void setActivationHandler(std::function<void()> handler) override { onActivated = std::move(handler); }

  bool available = true;
  bool fail = false;
  ToastIdentity identity;
  QList<ToastRequest> shown;
  std::function<void()> onActivated;
};

// A platform player that plays nothing: load() succeeds unless told otherwise, playing lasts until
// stop() or finish().
class FakeSoundPlayer final : public SoundPlayer {
 public:
  bool load(const QString& file) override {
    loads.append(file);
    return loadOk;
  }
  void playFromStart() override {
    ++plays;
    if (playsOnStart) setPlaying(true);
  }
  void stop() override {
    ++stops;
    setPlaying(false);
  }
  bool isPlaying() const override { return playing_; }
  void finish() { setPlaying(false); }
  void fail(const QString& error) {
    setPlaying(false);
    Q_EMIT failed(error);
  }

  bool loadOk = true;
  bool playsOnStart = true;  // false: still loading in the background, as a real player may be
  QStringList loads;
  int plays = 0;
  int stops = 0;

 private:
  void setPlaying(bool p) {
    if (playing_ == p) return;
    playing_ = p;
    Q_EMIT playingChanged(p);
  }
  bool playing_ = false;
};

}  // namespace qm::test
