// The recording fakes behave like the services they stand for, where shell tests rely on it.

#include "support/desktop_fakes.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DesktopFakes, BehaveLikeTheServices) {
  test::FakeNotifications notifications;
  // Each service is driven through its base-class reference, so the overridden methods are the
  // ones exercised.
  AppNotifications& n = notifications;
  n.scheduleReminder(QStringLiteral("a"), QStringLiteral("One"), {}, false, QDateTime::currentDateTime());
  // Scheduling the same id again replaces the reminder instead of adding one, leaving a single
  // entry.
  n.scheduleReminder(QStringLiteral("a"), QStringLiteral("One again"), {}, false, QDateTime::currentDateTime());
  EXPECT_EQ(notifications.scheduled.size(), 1);
  n.cancelReminder(QStringLiteral("a"));
  EXPECT_TRUE(notifications.scheduled.isEmpty());
  // `fail` makes `notify` throw `std::runtime_error`, so callers' error paths can be tested.
  notifications.fail = true;
  EXPECT_THROW(test::await(n.notify(QStringLiteral("t"), QStringLiteral("b"))), std::runtime_error);

  test::FakeAudio audio;
  BellAudioService& a = audio;
  QList<bool> playing;
  QObject::connect(&audio, &BellAudioService::playingChanged, [&](bool p) { playing << p; });
  a.playBell(QStringLiteral("bell"));  // disabled: silent
  a.previewBell(QStringLiteral("bell"));
  a.previewBell(QStringLiteral("bell"));  // pressed again: stops
  EXPECT_TRUE(audio.bells.isEmpty());
  // The second preview toggles playback off, so `playingChanged` reports true then false, and no
  // bell is recorded.
  EXPECT_EQ(playing, (QList<bool>{true, false}));

  test::FakeAutostart autostart;
  AutostartService& s = autostart;
  s.sync(true);
  s.sync(false);
  EXPECT_EQ(autostart.syncs, (QList<bool>{true, false}));
  // After the last `sync(false)`, `isEnabled` reports false.
  EXPECT_FALSE(s.isEnabled());

  test::FakeProtocol protocol;
  // Cast to the interface so `registerScheme` is called as the app calls it.
  static_cast<UrlSchemeRegistration&>(protocol).registerScheme();
  EXPECT_EQ(protocol.registrations, 1);

  test::FakeTray tray;
  int left = 0;
  QObject::connect(&tray, &TrayHost::leftClicked, [&] { ++left; });
  tray.clickLeft();
  EXPECT_EQ(left, 1);
}

}  // namespace
}  // namespace qm
