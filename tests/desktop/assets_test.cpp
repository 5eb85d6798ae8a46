// The committed assets, as the program finds them beside its executable in the build folder.

#include "core/services/asset_paths.h"
#include "core/services/desktop/sound_effect_player.h"
#include "core/services/desktop/system_tray.h"
#include "core/services/tray_icon_controller.h"
#include "desktop_test_paths.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

// Builds the list of every tray icon name: "idle", then frames 0 to 12 each asked for once with
// the flag true and once with it false, so 1 + 13 × 2 = 27 names, which the next test checks.
QStringList trayNames() {
  QStringList names{QStringLiteral("idle")};
  for (int f = 0; f <= 12; ++f) names << trayIconName(true, f) << trayIconName(false, f);
  return names;
}

// Resolves the assets folder the same way the program does, starting from the build folder its
// executable sits in.
QString assets() {
  return findAssetDir(test::buildDir());
}

TEST(Assets, AllTwentySevenTrayIconsLoadAtEverySizeAndAsIco) {
  const QStringList names = trayNames();
  ASSERT_EQ(names.size(), 27);
  SystemTray tray(assets());
  for (const QString& name : names) {
    for (const int size : kTrayIconSizes) {
      const QImage image(trayIconFile(assets(), name, size));
      ASSERT_FALSE(image.isNull()) << name.toStdString() << " " << size;
      EXPECT_EQ(image.size(), QSize(size, size));
      EXPECT_TRUE(image.hasAlphaChannel());
    }
    QImageReader ico(trayIconIcoFile(assets(), name));
    EXPECT_GE(ico.imageCount(), 6) << name.toStdString();
    EXPECT_FALSE(ico.read().isNull()) << name.toStdString();
    EXPECT_FALSE(tray.loadIcon(name).isNull());
    EXPECT_EQ(tray.trySetIcon(name), QString());
  }
}

TEST(Assets, TheIconAndTheBell) {
  const QImage icon(appIconFile(assets()));
  EXPECT_EQ(icon.size(), QSize(256, 256));

  // The bell is read as a canonical 44-byte WAV header followed directly by 16-bit samples;
  // offsets 20, 22, 24, 34 and 40 are the format, channel count, sample rate, bits per sample and
  // data size fields.
  QFile wav(soundFile(assets(), QStringLiteral("bell")));
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  const QByteArray bytes = wav.readAll();
  ASSERT_GT(bytes.size(), 44);
  EXPECT_EQ(bytes.left(4), "RIFF");
  EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
  EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 20), 1);  // PCM
  EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 22), 1);  // mono
  const quint32 rate = qFromLittleEndian<quint32>(bytes.constData() + 24);
  EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 34), 16);
  const quint32 dataSize = qFromLittleEndian<quint32>(bytes.constData() + 40);
  // Requiring data size plus 44 to equal the file size rules out any extra chunks, so every sample
  // offset below can start at byte 44.
  ASSERT_EQ(qsizetype(dataSize) + 44, bytes.size());
  // Mono 16-bit means two bytes per sample: 96000 data bytes at 16000 Hz would give 96000 / 2 /
  // 16000 = 3 seconds.
  const double seconds = double(dataSize) / 2 / rate;
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, 4.0);
  // A bell: loud after the strike, dying away, silent at the end, never clipping.
  auto rms = [&](double from, double to) {
    double sum = 0;
    // Seconds become sample indices, and each sample is scaled by 32768 into [-1, 1). At 16000 Hz,
    // rms(0.0, 0.2) averages samples 0 to 3199.
    const int a = int(from * rate), b = int(to * rate);
    for (int i = a; i < b; ++i) {
      const double s = qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * i) / 32768.0;
      sum += s * s;
    }
    return std::sqrt(sum / (b - a));
  };
  const double early = rms(0.0, 0.2), middle = rms(0.8, 1.0), late = rms(seconds - 0.05, seconds);
  EXPECT_GT(early, 0.1);
  EXPECT_LT(middle, early);
  EXPECT_LT(late, 0.01);
  // Steps two bytes at a time from the first sample; i + 1 < size keeps the last read inside the
  // file. 32000 leaves a margin below the 16-bit peak of 32767.
  for (qsizetype i = 44; i + 1 < bytes.size(); i += 2)
    ASSERT_LT(std::abs(qFromLittleEndian<qint16>(bytes.constData() + i)), 32000);
}

// On the offscreen platform there is no tray and no balloon, yet the menu is still built from the
// given texts: the first action carries the object name trayShow, and triggering the second emits
// quitChosen exactly once.
TEST(SystemTray, OffscreenHasNoTrayAndSaysSo) {
  SystemTray tray(assets());
  EXPECT_FALSE(tray.isAvailable());
  EXPECT_FALSE(tray.showMessage(QStringLiteral("t"), QStringLiteral("b")));
  tray.setMenu(QStringLiteral("显示"), QStringLiteral("退出"));
  const auto actions = tray.menu()->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->objectName(), "trayShow");
  EXPECT_EQ(actions[0]->text(), "显示");
  EXPECT_EQ(actions[1]->text(), "退出");
  int quits = 0;
  QObject::connect(&tray, &TrayHost::quitChosen, [&] { ++quits; });
  actions[1]->trigger();
  EXPECT_EQ(quits, 1);

  // Icons come from the given assets folder only: elsewhere there are none.
  SystemTray lost(QStringLiteral("/nonexistent/assets"));
  // A missing folder makes trySetIcon return a non-empty error message instead of finding an icon
  // anywhere else.
  EXPECT_FALSE(lost.trySetIcon(QStringLiteral("idle")).isEmpty());
}

// The player comes from the module loaded at run time (the program links no QtMultimedia).
TEST(SoundEffectPlayer, TheModuleLoadsAndItsPlayerRefusesAMissingFileAndLoadsTheBell) {
  // The module can be absent, so the test stops here with a message rather than dereferencing
  // null. The player must reject a missing file, accept the bell, and not start playing just by
  // loading it.
  const SoundModule* module = soundModule();
  ASSERT_NE(module, nullptr) << "quillmere-sound not found beside the program or in the build tree";
  SoundEffectPlayer player(*module);
  EXPECT_FALSE(player.load(QStringLiteral("/nonexistent/bell.wav")));
  EXPECT_TRUE(player.load(soundFile(assets(), QStringLiteral("bell"))));
  EXPECT_FALSE(player.isPlaying());
}

}  // namespace
}  // namespace qm
