/*
 * Checks AudioController, which loads a bell from the assets directory into a player obtained from
 * a factory and reports its state through signals. The fixture's factory counts each call, returns
 * null while refuse_ is set, and otherwise hands over a fake while keeping a non-owning pointer to
 * it. Every playingChanged value is collected in order in stream_, so a test can check the exact
 * run of start and stop signals.
 */
#include "core/services/audio_controller.h"

#include "support/desktop_fakes.h"
#include "support/env.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

class AudioControllerTest : public ::testing::Test {
 protected:
  AudioControllerTest()
      : audio_(QStringLiteral("/opt/q/assets"), [this]() -> std::unique_ptr<SoundPlayer> {
          ++created_;
          if (refuse_) return nullptr;
          auto p = std::make_unique<test::FakeSoundPlayer>();
          player_ = p.get();
          return p;
        }) {
    QObject::connect(&audio_, &BellAudioService::playingChanged, [this](bool p) { stream_ << p; });
  }
  AudioController audio_;
  test::FakeSoundPlayer* player_ = nullptr;
  int created_ = 0;
  bool refuse_ = false;
  QList<bool> stream_;
};

TEST_F(AudioControllerTest, TheBellIsSilentWhileDisabledButThePreviewPlays) {
  audio_.playBell(QStringLiteral("bell"));
  EXPECT_EQ(created_, 0);
  audio_.previewBell(QStringLiteral("bell"));
  ASSERT_NE(player_, nullptr);
  EXPECT_EQ(player_->plays, 1);
  // The file is the assets root plus sounds/<name>.wav.
  EXPECT_EQ(player_->loads, QStringList{"/opt/q/assets/sounds/bell.wav"});
  EXPECT_EQ(stream_, QList<bool>{true});
}

TEST_F(AudioControllerTest, PreparesOncePlaysFromTheStartEachTime) {
  audio_.setEnabled(true);
  audio_.playBell(QStringLiteral("bell"));
  // finish() produces the false in the stream; the second bell reuses the loaded player rather
  // than creating or loading again.
  player_->finish();
  audio_.playBell(QStringLiteral("bell"));
  EXPECT_EQ(created_, 1);
  EXPECT_EQ(player_->loads.size(), 1);
  EXPECT_EQ(player_->plays, 2);
  EXPECT_EQ(stream_, (QList<bool>{true, false, true}));
}

TEST_F(AudioControllerTest, PressingPreviewWhilePlayingStopsIt) {
  audio_.previewBell(QStringLiteral("bell"));
  // A second press while playing stops playback instead of restarting it; the third press starts
  // it again.
  audio_.previewBell(QStringLiteral("bell"));
  EXPECT_EQ(player_->stops, 1);
  EXPECT_FALSE(audio_.isPlaying());
  EXPECT_EQ(stream_, (QList<bool>{true, false}));
  audio_.previewBell(QStringLiteral("bell"));
  EXPECT_TRUE(audio_.isPlaying());
}

TEST_F(AudioControllerTest, FailuresAreSwallowedAndRetried) {
  test::LogCapture log;
  audio_.setEnabled(true);
  refuse_ = true;
  audio_.playBell(QStringLiteral("bell"));  // no player yet: try again next time
  refuse_ = false;
  audio_.playBell(QStringLiteral("bell"));
  EXPECT_EQ(created_, 2);
  ASSERT_NE(player_, nullptr);

  // A sound that fails to decode is prepared again on the next bell.
  player_->fail(QStringLiteral("cannot decode"));
  audio_.playBell(QStringLiteral("bell"));
  // A decode failure forces a fresh load on the next bell, so loads goes from 1 to 2.
  EXPECT_EQ(player_->loads.size(), 2);
  player_->loadOk = false;
  player_->fail(QStringLiteral("cannot decode"));
  // With loading refused the bell never plays, so plays stays at 2.
  audio_.playBell(QStringLiteral("bell"));
  EXPECT_EQ(player_->plays, 2);
  EXPECT_TRUE(log.contains(QStringLiteral("AudioService: cannot decode")));
}

// The page tells the user when a preview cannot play: no audio output, a sound that cannot be
// prepared, or a player that fails after it started loading. A played preview, or a failing phase-end
// bell, says nothing.
TEST_F(AudioControllerTest, APreviewThatCannotPlaySaysSo) {
  int failures = 0;
  QObject::connect(&audio_, &BellAudioService::previewFailed, [&] { ++failures; });
  audio_.setEnabled(true);
  refuse_ = true;
  audio_.previewBell(QStringLiteral("bell"));
  EXPECT_EQ(failures, 1) << "no audio output";
  refuse_ = false;
  audio_.previewBell(QStringLiteral("bell"));
  EXPECT_EQ(failures, 1) << "played";
  player_->finish();
  // The earlier preview already finished, so a failure reported now does not count as a failed
  // preview.
  player_->fail(QStringLiteral("late failure after playing"));
  EXPECT_EQ(failures, 1);
  player_->loadOk = false;
  audio_.previewBell(QStringLiteral("other"));
  EXPECT_EQ(failures, 2) << "cannot be prepared";
  audio_.playBell(QStringLiteral("other"));
  EXPECT_EQ(failures, 2) << "a phase-end bell stays quiet";
  player_->loadOk = true;
  // playsOnStart false leaves the preview still loading, so the following fail counts as that
  // preview failing.
  player_->playsOnStart = false;
  audio_.previewBell(QStringLiteral("bell"));
  player_->fail(QStringLiteral("cannot decode"));
  EXPECT_EQ(failures, 3) << "failed in the background";
}

}  // namespace
}  // namespace qm
