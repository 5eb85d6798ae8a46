// Where the main window opens: the first start fitted to the screen, remembered placements per
// screen setup pulled back onto a screen, and the file that keeps them.

#include "core/services/window_geometry.h"
#include "support/env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

namespace qm {
namespace {

// kWide loses 40 px of height in its available area; kRight sits to its right at x 1920 and loses
// none.
const ScreenInfo kWide{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0};
const ScreenInfo kRight{QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024), 1.0};

// Prints a rectangle as x,y wxh so that a failing comparison shows readable numbers.
std::string str(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST(WindowGeometry, TheFirstStartFitsTheAvailableAreaAtAnyScale) {
  struct Case {
    const char* what;
    QRect available;
    double scale;
    QRect expected;
    QSize minimum;
  };
  // At scale 1 the expected rects keep 40 logical px clear at the top and 8 at the other edges,
  // and at higher scales these margins are divided by the scale. The tiny screen gives 320−16 =
  // 304 by 400−48 = 352. Scale 2 leaves 20 and 4, so 512−24 = 488. The desktop centres 700 in
  // 1040−48, at 40 + 292/2 = 186. The minimum is 300 wide and 500 high, lowered to the fitted
  // height when that is smaller.
  const Case cases[] = {
      // 1280 × 1024 at a scale of 2 offers 640 × 512 logical pixels: 700 high would leave the screen.
      {"1280x1024 at scale 2", QRect(0, 0, 640, 512), 2.0, QRect(140, 20, 360, 488), QSize(300, 488)},
      {"a panel above, scale 2", QRect(0, 16, 640, 496), 2.0, QRect(140, 36, 360, 472), QSize(300, 472)},
      {"a desktop screen", QRect(0, 0, 1920, 1040), 1.0, QRect(780, 186, 360, 700), QSize(300, 500)},
      {"a second screen at 1.5", QRect(1920, 0, 1280, 1024), 1.5, QRect(2380, 173, 360, 700), QSize(300, 500)},
      {"a tiny screen", QRect(0, 0, 320, 400), 1.0, QRect(8, 40, 304, 352), QSize(300, 352)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowStart start = firstStartFit(c.available, c.scale);
    EXPECT_EQ(str(start.geometry), str(c.expected));
    EXPECT_EQ(start.minimum, c.minimum);
    EXPECT_FALSE(start.maximized);
    EXPECT_TRUE(c.available.contains(start.geometry));
  }
}

TEST(WindowGeometry, RememberedWindowsArePulledWholeOntoTheScreenTheyOverlapMost) {
  const QList<ScreenInfo> screens{kWide, kRight};
  struct Case {
    const char* what;
    QRect saved;
    QRect expected;
  };
  // A window moves onto the screen it overlaps most, or onto kWide when it overlaps none, and
  // stays 8 px inside the side and bottom edges and 40 px below the top. So 5000,5000 becomes
  // 1912−360 = 1552 by 1032−700 = 332. The 1800 case overlaps kRight by 240 px against 120 px on
  // kWide, so it lands at 1920+8 = 1928. A window larger than the screen shrinks to 1904 by 992.
  const Case cases[] = {
      {"on screen stays", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
      {"far off screen", QRect(5000, 5000, 360, 700), QRect(1552, 332, 360, 700)},
      {"title bar above the top", QRect(100, -300, 360, 700), QRect(100, 40, 360, 700)},
      {"left of every screen", QRect(-2000, 200, 500, 500), QRect(8, 200, 500, 500)},
      {"mostly on the right screen", QRect(1800, 100, 360, 700), QRect(1928, 100, 360, 700)},
      {"larger than the screen", QRect(0, 0, 3000, 2000), QRect(8, 40, 1904, 992)},
      {"right of every screen: to the primary", QRect(3500, 100, 400, 600), QRect(1512, 100, 400, 600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(str(pulledOnScreen(c.saved, screens)), str(c.expected));
  }
}

TEST(WindowGeometry, EachScreenSetupOpensWhereItWasAndANewOneAtTheLastSize) {
  const QList<ScreenInfo> docked{kWide, kRight};
  const QList<ScreenInfo> laptop{ScreenInfo{QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 770), 1.0}};
  // The key names the set of screens, so setups with different screens get separate remembered
  // placements.
  EXPECT_EQ(screenSetupKey({kWide, kRight}), screenSetupKey({kRight, kWide})) << "order does not matter";
  EXPECT_NE(screenSetupKey(docked), screenSetupKey(laptop));

  QJsonObject store;
  store = rememberPlacement(store, screenSetupKey(docked), {QRect(2000, 50, 1000, 800), true});
  store = rememberPlacement(store, screenSetupKey(laptop), {QRect(10, 60, 700, 650), false});

  const WindowStart atDesk = windowStartFor(store, docked);
  EXPECT_EQ(str(atDesk.geometry), str(QRect(2000, 50, 1000, 800)));
  EXPECT_TRUE(atDesk.maximized);
  EXPECT_EQ(atDesk.minimum, kMinimumWindowSize);
  EXPECT_EQ(str(windowStartFor(store, laptop).geometry), str(QRect(10, 60, 700, 650)));

  // A projector never seen: the size used last (the laptop's), centred on the primary screen.
  const QList<ScreenInfo> projector{ScreenInfo{QStringLiteral("VGA-1"), QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), 1.0}};
  // The projector was never seen, so the laptop's 700 by 650, the last size remembered, is
  // centred: (1024−700)/2 = 162 across and 40 + (768−48−650)/2 = 75 down. With nothing stored, the
  // first-start fit is used instead.
  EXPECT_EQ(str(windowStartFor(store, projector).geometry), str(QRect(162, 75, 700, 650)));
  EXPECT_EQ(str(windowStartFor(QJsonObject{}, projector).geometry), str(firstStartFit(projector[0].available, 1).geometry));

  // Only the most recent setups are kept.
  for (int i = 0; i < 12; ++i)
    store = rememberPlacement(store, QStringLiteral("setup %1").arg(i), {QRect(0, 0, 400, 600), false});
  // Fourteen setups were remembered in all and eight remain: the newest is kept, and the docked
  // setup, one of the oldest, is gone.
  EXPECT_EQ(store.value(QStringLiteral("setups")).toObject().size(), 8);
  EXPECT_TRUE(placementIn(store, QStringLiteral("setup 11")).has_value());
  EXPECT_FALSE(placementIn(store, screenSetupKey(docked)).has_value());
}

TEST(WindowGeometry, DamagedEntriesAreIgnoredAndTheWindowStartsFitted) {
  const QString key = screenSetupKey({kWide});
  // Each entry breaks one rule: it is not an object, a coordinate is given as text, a size is
  // negative, a coordinate is fractional, a size is beyond the int range, or the width is missing.
  const QJsonValue bad[] = {
      QJsonValue(QStringLiteral("not an object")),
      QJsonObject{{"x", "10"}, {"y", 10}, {"width", 400}, {"height", 600}},
      QJsonObject{{"x", 10}, {"y", 10}, {"width", -400}, {"height", 600}},
      QJsonObject{{"x", 10.5}, {"y", 10}, {"width", 400}, {"height", 600}},
      QJsonObject{{"x", 10}, {"y", 10}, {"width", 1e12}, {"height", 600}},
      QJsonObject{{"x", 10}, {"y", 10}, {"height", 600}},
  };
  for (const QJsonValue& entry : bad) {
    const QJsonObject store{{"setups", QJsonObject{{key, entry}}}, {"last", key}};
    SCOPED_TRACE(QJsonDocument(store).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_FALSE(placementIn(store, key).has_value());
    EXPECT_EQ(str(windowStartFor(store, {kWide}).geometry), str(firstStartFit(kWide.available, 1).geometry));
  }
}

// After a plain round trip, each case puts something unusable at the store's path. The read must
// give an empty store and log one line. Only text that is not JSON may then be replaced by a save,
// and the file behind a link keeps its contents.
TEST(WindowGeometry, TheFileRoundTripsAndAnythingButARegularFileIsLeftAlone) {
  test::TempDataDir dir;
  const QJsonObject store = rememberPlacement({}, QStringLiteral("k"), {QRect(1, 2, 400, 600), true});
  ASSERT_TRUE(writeWindowStore(dir.path(), store));
  EXPECT_EQ(readWindowStore(dir.path()), store);

  struct Case {
    const char* what;
    std::function<void(const QString& path, const QString& elsewhere)> make;
    bool replaced;  // whether a save may replace it
  };
  const Case cases[] = {
      {"not JSON", [](const QString& p, const QString&) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("{\"setups\": [");
       }, true},
      {"a link to another file", [](const QString& p, const QString& elsewhere) {
         ASSERT_TRUE(QFile::link(elsewhere, p));
       }, false},
      {"a folder", [](const QString& p, const QString&) { ASSERT_TRUE(QDir().mkpath(p)); }, false},
      {"a pipe", [](const QString& p, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder, so one case's leftovers cannot affect the next.
    test::TempDataDir data;
    const QString path = windowStoreFile(data.path());
    const QString elsewhere = data.file(QStringLiteral("precious.json"));
    {
      QFile f(elsewhere);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(R"({"setups":{"mine":{"x":1,"y":1,"width":500,"height":500}}})");
    }
    c.make(path, elsewhere);
    test::LogCapture log;
    EXPECT_TRUE(readWindowStore(data.path()).isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("Window geometry ignored: "))) << log.lines().front().toStdString();
    EXPECT_EQ(writeWindowStore(data.path(), store), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(readWindowStore(data.path()), store);
    }
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("mine")) << "the file behind the link is untouched";
  }
}

}  // namespace
}  // namespace qm
