/*
 * Tests the tray pieces against FakeTray, which records icons, menu, tooltip and messages.
 * trayFrame maps phase progress to twelve frames, and trayIconName builds names from the phase and
 * frame. TrayIconController ignores updates before init(), sets an icon only when the frame or
 * phase changes, and blocks updates during a flash before returning to no mode. installTray sets
 * up the menu, icon and tooltip, or logs one skip line when no tray is available.
 * TrayMessageToasts shows balloons and routes clicks to the activation handler.
 */
#include "core/services/tray_icon_controller.h"

#include "core/services/tray_message_toasts.h"
#include "core/services/tray_setup.h"
#include "support/await.h"
#include "support/desktop_fakes.h"
#include "support/env.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(TrayFrames, ProgressPicksOneOfTwelveFrames) {
  struct Case {
    double progress;
    int frame;
  };
  // The first step lies between 0.04 (frame 0) and 0.042 (frame 1). Values above 1 clamp to 11,
  // and negatives and NaN fall to 0.
  const Case cases[] = {{0.0, 0},  {0.04, 0},  {0.042, 1},
                        {0.5, 6},  {0.96, 11}, {1.0, 11},
                        {1.7, 11}, {-0.3, 0},  {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(trayFrame(c.progress), c.frame) << c.progress;
  // Names are the phase prefix and a two-digit frame; 12 is accepted here although trayFrame never
  // returns it.
  EXPECT_EQ(trayIconName(true, 6), "work_06");
  EXPECT_EQ(trayIconName(false, 12), "break_12");
}

TEST(TrayIconController, ChangesTheIconOnlyWhenTheFrameOrPhaseChanges) {
  test::FakeTray tray;
  TrayIconController icons(tray);
  // Before init() the controller does not touch the tray.
  icons.update(0.5);  // before init: nothing
  EXPECT_TRUE(tray.icons.isEmpty());

  icons.init();
  // 1501 updates across a whole work phase must produce only twelve icon changes.
  for (int second = 0; second <= 1500; ++second) icons.update(second / 1500.0);
  icons.setBreak(0.0);
  icons.setBreak(0.01);
  icons.setIdle();
  icons.setIdle();
  // "idle" comes from init(). The two setBreak calls share frame 0 and the two setIdle calls share
  // a mode, so each pair adds one icon.
  QStringList expected{"idle"};
  for (int f = 0; f <= 11; ++f) expected << trayIconName(true, f);
  expected << "break_00"
           << "idle";
  EXPECT_EQ(tray.icons, expected);  // 12 changes for a whole work phase
}

TEST(TrayIconController, AFlashBlocksUpdatesForItsDurationThenHandsBack) {
  test::FakeTray tray;
  TrayIconController icons(tray, 30ms);
  icons.init();
  icons.update(0.98);
  int done = 0;
  // The flash shows "work_12", and the update, setBreak and setIdle calls during it are ignored.
  icons.flashCompletion([&] { ++done; }, true);
  icons.update(0.1);
  icons.setBreak(0.1);
  icons.setIdle();
  EXPECT_EQ(tray.shownIcon(), "work_12");
  EXPECT_EQ(icons.mode(), TrayMode::Flash);
  // After the flash, mode None and frame -1 mean the next setIdle counts as a change and is shown.
  ASSERT_TRUE(test::waitUntil([&] { return done == 1; }));
  EXPECT_EQ(icons.mode(), TrayMode::None);
  EXPECT_EQ(icons.frame(), -1);
  icons.setIdle();  // what the timer engine does after the flash
  EXPECT_EQ(tray.shownIcon(), "idle");
}

TEST(TrayIconController, DisabledFlashCompletesWithoutCallingBack) {
  test::FakeTray tray;
  TrayIconController icons(tray, 10ms);
  bool called = false;
  // With the flag false, the callback never runs and no icon is set.
  icons.flashCompletion([&] { called = true; }, false);
  test::drainEvents();
  EXPECT_FALSE(called);
  EXPECT_TRUE(tray.icons.isEmpty());
}

TEST(TrayIconController, AFailedIconIsLoggedAndTheStateKept) {
  test::LogCapture log;
  test::FakeTray tray;
  // Every setIcon on this fake fails with this message.
  tray.iconError = QStringLiteral("file not found");
  TrayIconController icons(tray);
  icons.init();
  icons.update(0.5);
  EXPECT_TRUE(log.contains(QStringLiteral("TrayIconService: setIcon work_06 failed: file not found")));
  // The mode and frame still advance despite the failed icon.
  EXPECT_EQ(icons.mode(), TrayMode::Work);
  EXPECT_EQ(icons.frame(), 6);
}

TEST(TraySetup, InstallsMenuIconAndTooltipOrLogsOneSkip) {
  test::FakeTray tray;
  TrayIconController icons(tray);
  EXPECT_TRUE(installTray(tray, icons, QStringLiteral("显示"), QStringLiteral("退出"), QStringLiteral("Quillmere")));
  EXPECT_EQ(tray.menu, (QStringList{"显示", "退出"}));
  EXPECT_EQ(tray.shownIcon(), "idle");
  EXPECT_EQ(tray.toolTip, "Quillmere");
  EXPECT_TRUE(icons.enabled());

  test::LogCapture log;
  test::FakeTray none;
  // Without a tray, installTray returns false, the controller is disabled, updates are dropped and
  // exactly one log line explains the skip.
  none.available = false;
  TrayIconController disabled(none);
  EXPECT_FALSE(
      installTray(none, disabled, QStringLiteral("Show"), QStringLiteral("Quit"), QStringLiteral("Quillmere")));
  EXPECT_FALSE(disabled.enabled());
  disabled.update(0.5);
  EXPECT_TRUE(none.icons.isEmpty());
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Tray init skipped: ")));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(TrayMessageToasts, BalloonsWhileTheTrayIsThereAndClicksRaiseTheWindow) {
  test::FakeTray tray;
  TrayMessageToasts toasts(tray);
  int raised = 0;
  toasts.setActivationHandler([&] { ++raised; });
  EXPECT_TRUE(test::await(toasts.init({})));
  // The balloon text is the third and fourth fields joined by a newline.
  test::await(toasts.show({1, QStringLiteral("Quillmere"), QStringLiteral("Break's over"), QStringLiteral("Go")}));
  EXPECT_EQ(tray.messages, QStringList{"Break's over\nGo"});
  tray.clickMessage();
  EXPECT_EQ(raised, 1);

  // Once the tray is gone, init reports false and show throws std::runtime_error.
  tray.available = false;
  EXPECT_FALSE(test::await(toasts.init({})));
  EXPECT_THROW(test::await(toasts.show({2, {}, QStringLiteral("t"), QStringLiteral("b")})), std::runtime_error);
}

}  // namespace
}  // namespace qm
