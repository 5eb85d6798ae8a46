/*
 * Grabs the main shell and two of its dialogs as PNG images in the screens directory, once per
 * theme mode and (for the timer tab) per language. Each pass sets the locale through
 * patchSettings, sets the theme mode, shows a shell and moves the pager to position 1. The
 * fixture's clock and timer engine then drive the timer into each pictured state. The engine is
 * abandoned and the shell reset at the end of each pass, so the next pass starts again from idle.
 */
#include "app/break_end_dialog.h"
#include "app/main_shell.h"
#include "app/pager.h"
#include "features/timer/screen/timer_controls.h"
#include "features/timer/screen/timer_screen.h"
#include "features/timer/timer_engine.h"
#include "shell_fixture.h"

#include <QImage>
#include <QPushButton>

namespace qm {
namespace {

using test::await;
using test::drainEvents;

class ShellScreenshots : public test::ShellFixture {};

// Pictures of the timer tab for people to look at (BUILD/screens/shell_<theme>_<language>_<state>.png):
// light and dark, English and Chinese, idle, running and in a break.
TEST_F(ShellScreenshots, TimerTabInEveryThemeLanguageAndState) {
  for (const char* language : {"en", "zh"}) {
    patchSettings([&](AppSettings a) {
      a.locale = language;
      return a;
    });
    for (const char* mode : {"light", "dark"}) {
      theme->setMode(mode, false);
      MainShell& s = showShell();
      closeSheetsAtOnce();
      s.pager()->setPosition(1);
      // Pending events are drained before each grab; the file name is built from the mode, the
      // language and the state.
      auto save = [&](const char* state) {
        drainEvents();
        const QImage image = s.grab().toImage();
        EXPECT_FALSE(image.isNull());
        image.save(test::screensDir() + QStringLiteral("/shell_%1_%2_%3.png").arg(mode, language, state));
      };
      save("idle");
      startPhase();
      // 438 seconds pass on the fixture's clock, and tick makes the engine read the moved clock
      // before the running picture.
      clock.advanceSecs(7 * 60 + 18);
      engine().tick();
      save("running");
      // Finishing the work phase and starting again gives the break, pictured 64 seconds in.
      finishRunningPhase();
      await(engine().start());
      clock.advanceSecs(64);
      engine().tick();
      save("break");
      await(engine().abandon());
      // A session still awaiting attribution after the abandon is abandoned too, so the next pass
      // starts without it.
      if (auto pending = engine().state().pendingAttributionSessionId) await(engine().abandonPending(*pending));
      shell.reset();
    }
  }
}

// The two dialogs of the shell and the timer, light and dark.
TEST_F(ShellScreenshots, AbandonAndBreakEndDialogs) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    return a;
  });
  for (const char* mode : {"light", "dark"}) {
    theme->setMode(mode, false);
    MainShell& s = showShell();
    s.pager()->setPosition(1);
    startPhase();
    // Cancelling a running phase is what opens the confirm dialog grabbed below.
    s.timerScreen()->controls()->cancelButton()->click();
    QM_WAIT_TRUE(openDialog("confirmDialog") != nullptr);
    drainEvents();
    openDialog("confirmDialog")
        ->grab()
        .toImage()
        .save(test::screensDir() + QStringLiteral("/dialog_abandon_%1.png").arg(mode));
    openDialog("confirmDialog")->close();
    await(engine().abandon());

    auto ask = askBreakEnd(&s, false);
    QM_WAIT_TRUE(openDialog("breakEndDialog") != nullptr);
    drainEvents();
    openDialog("breakEndDialog")
        ->grab()
        .toImage()
        .save(test::screensDir() + QStringLiteral("/dialog_break_end_%1.png").arg(mode));
    // Choosing to rest more makes the break-end question resolve to false.
    openDialog("breakEndDialog")->findChild<QPushButton*>("breakEndRestMore")->click();
    EXPECT_FALSE(await(std::move(ask)));
    shell.reset();
  }
}

}  // namespace
}  // namespace qm
