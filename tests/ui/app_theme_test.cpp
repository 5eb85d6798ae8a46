/*
 * Checks the theme layer: light and dark colour tokens, palette blending, the type scale and
 * built-in fonts, the mapping of portal colour-scheme values, and ThemeController. The controller
 * picks a brightness from an explicit mode or the desktop's preference, applies the palette and
 * generated style sheet to the whole application, and animates palette changes. FakeColorScheme
 * stands in for the desktop preference, so tests can change it and fire the change signal on
 * demand. Controllers write to qApp, so tests that apply a style sheet clear it before returning
 * to keep later tests from inheriting it.
 */
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"

#include "support/await.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Desktop preference under the test's control: set() stores the new value and emits changed(),
// which is how a live desktop switch reaches the controller.
class FakeColorScheme final : public SystemColorScheme {
 public:
  std::optional<Brightness> value;
  std::optional<Brightness> preferred() override { return value; }
  void set(std::optional<Brightness> v) {
    value = v;
    Q_EMIT changed();
  }
};

// Builds a controller around a fresh fake and returns the fake's raw pointer through fake. The
// controller owns the fake, so that pointer is valid only while the returned controller lives.
std::unique_ptr<ThemeController> controllerWith(FakeColorScheme** fake, std::optional<Brightness> initial = {}) {
  auto scheme = std::make_unique<FakeColorScheme>();
  scheme->value = initial;
  *fake = scheme.get();
  return std::make_unique<ThemeController>(std::move(scheme));
}

TEST(AppTheme, TokensInBothThemes) {
  const AppTheme light = buildAppTheme(Brightness::Light);
  const AppTheme dark = buildAppTheme(Brightness::Dark);
  EXPECT_EQ(light.primary, QColor(0xE5483B));
  EXPECT_EQ(light.error, QColor(0xD2483B));
  EXPECT_EQ(light.background, QColor(0xFAF6F0));
  EXPECT_EQ(light.surface, QColor(Qt::white));
  EXPECT_EQ(light.surfaceHighest, QColor(0xF1E9DC));
  EXPECT_EQ(light.onSecondary, QColor(Qt::white));
  // Container colours are translucent tints whose alpha differs by theme.
  EXPECT_EQ(light.primaryContainer.alpha(), 32);
  EXPECT_EQ(light.inputFill, light.background);

  EXPECT_EQ(dark.primary, QColor(0xFF6A5C));
  EXPECT_EQ(dark.error, dark.primary);
  EXPECT_EQ(dark.background, QColor(0x1B1714));
  EXPECT_EQ(dark.surface, QColor(0x262019));
  EXPECT_EQ(dark.ink, QColor(0xF3ECE3));
  EXPECT_EQ(dark.surfaceHighest, QColor(0x332B22));
  EXPECT_EQ(dark.onSecondary, QColor(Qt::black));
  EXPECT_EQ(dark.primaryContainer.alpha(), 60);
  EXPECT_EQ(dark.errorContainer, QColor(0xFF, 0x6A, 0x5C, 60));
  EXPECT_EQ(dark.outlineVariant, QColor(0x3A, 0x31, 0x28, 140));
  // Inputs are filled with the background in light but with the surface in dark.
  EXPECT_EQ(dark.inputFill, dark.surface);

  // The QPalette roles carry the same tokens as the style sheet, so palette-driven painting
  // matches the sheet.
  for (const AppTheme* t : {&light, &dark}) {
    EXPECT_EQ(t->palette.color(QPalette::Window), t->background);
    EXPECT_EQ(t->palette.color(QPalette::Text), t->ink);
    EXPECT_EQ(t->palette.color(QPalette::Highlight), t->primary);
    EXPECT_EQ(t->palette.color(QPalette::PlaceholderText), t->appPalette.muted);
    EXPECT_TRUE(t->styleSheet.contains(t->primary.name())) << "generated from the tokens";
    EXPECT_FALSE(t->styleSheet.contains(QLatin1Char('@'))) << "every placeholder replaced";
  }

  const AppPalette p = AppPalette::dark();
  EXPECT_EQ(p.potato, QColor(0xE0B25E));
  EXPECT_EQ(p.success, p.leaf);
  EXPECT_EQ(p.successTint, QColor(0x7F, 0xB8, 0x6F, 38));
  EXPECT_EQ(p.potatoTint, QColor(0xE0, 0xB2, 0x5E, 38));
  EXPECT_EQ(AppPalette::light().warning, QColor(0xE08A2B));
  EXPECT_EQ(dark.appPalette, AppPalette::dark());
}

TEST(AppTheme, WithoutAControllerThePaletteIsTheLightOne) {
  EXPECT_EQ(appPaletteOf(nullptr), AppPalette::light());
}

TEST(AppTheme, LerpBlendsEveryMemberAndClamps) {
  const AppPalette a = AppPalette::light(), b = AppPalette::dark();
  // t is clamped to [0, 1]: -0.5 gives the first palette and 1.5 the second.
  EXPECT_EQ(AppPalette::lerp(a, b, 0), a);
  EXPECT_EQ(AppPalette::lerp(a, b, 1), b);
  EXPECT_EQ(AppPalette::lerp(a, b, -0.5), a);
  EXPECT_EQ(AppPalette::lerp(a, b, 1.5), b);
  const AppPalette mid = AppPalette::lerp(a, b, 0.5);
  // Halves round up: red is 231 + 58 = 289, whose midpoint 144.5 becomes 145, hence the +1. Blue's
  // sum 250 is even and halves exactly to 125.
  EXPECT_EQ(mid.border, QColor((0xE7 + 0x3A + 1) / 2, (0xDE + 0x31 + 1) / 2, (0xD2 + 0x28) / 2));
  // Alpha blends too: a tint against an opaque colour.
  AppPalette tinted = a;
  tinted.potato = QColor(0, 0, 0, 0);
  // Alpha blends like any other channel: 0 toward 255 at 0.5 is 127.5, rounded to 128.
  EXPECT_EQ(AppPalette::lerp(tinted, a, 0.5).potato.alpha(), 128);
  // At t = 0.25 each channel is start + (end - start) × 0.25, rounded with qRound.
  EXPECT_EQ(AppPalette::lerp(a, b, 0.25).muted,
            QColor(qRound(0x8A + (0xA8 - 0x8A) * 0.25), qRound(0x7E + (0x9A - 0x7E) * 0.25),
                   qRound(0x70 + (0x88 - 0x70) * 0.25)));
}

TEST(AppTheme, TypeScale) {
  struct Case {
    TextStyle style;
    int size;
    int weight;
    bool muted;
  };
  // In this table, TitleLarge and HeadlineSmall share 19 px but differ in weight, and only the
  // small body and label styles are muted.
  const Case cases[] = {
      {TextStyle::DisplayLarge, 48, QFont::Bold, false}, {TextStyle::HeadlineSmall, 19, QFont::DemiBold, false},
      {TextStyle::TitleLarge, 19, QFont::Bold, false},   {TextStyle::BodyMedium, 14, QFont::Normal, false},
      {TextStyle::BodySmall, 12, QFont::Normal, true},   {TextStyle::LabelSmall, 11, QFont::DemiBold, true}};
  for (const Case& c : cases) {
    const QFont f = appFont(c.style);
    EXPECT_EQ(f.pixelSize(), c.size);
    EXPECT_EQ(f.weight(), c.weight);
    EXPECT_EQ(isMutedStyle(c.style), c.muted);
    EXPECT_EQ(f.families(), appFontFamilies());
  }
  EXPECT_DOUBLE_EQ(lineHeightFactor(TextStyle::BodyLarge), 1.45);
  EXPECT_EQ(appFontFamilies().constFirst(), QStringLiteral("Inter"));
  // The build embeds Inter (or the machine has it): the type does not silently fall back.
  EXPECT_TRUE(installAppFonts());
  EXPECT_EQ(QDir(QStringLiteral(":/qm/fonts")).entryList().size(), 3) << "Inter regular, semibold and bold built in";
  // QFontInfo reports the family actually resolved, so this fails if the requested family fell
  // back to another font.
  EXPECT_EQ(QFontInfo(appFont(TextStyle::BodyMedium)).family(), QStringLiteral("Inter"));
}

TEST(AppTheme, PortalValues) {
  // 0 means no preference and yields no brightness, as does any value other than 1 (dark) and 2
  // (light).
  EXPECT_EQ(brightnessFromPortalValue(0), std::nullopt);
  EXPECT_EQ(brightnessFromPortalValue(1), Brightness::Dark);
  EXPECT_EQ(brightnessFromPortalValue(2), Brightness::Light);
  EXPECT_EQ(brightnessFromPortalValue(7), std::nullopt);
}

TEST(ThemeController, ModesAndTheSystemScheme) {
  FakeColorScheme* fake = nullptr;
  auto controller = controllerWith(&fake);
  // Passing false applies the theme without the blend. With no desktop preference known, system
  // mode resolves to light.
  controller->setMode(QStringLiteral("system"), false);
  EXPECT_EQ(controller->brightness(), Brightness::Light) << "nothing known: light";

  controller->setMode(QStringLiteral("dark"), false);
  EXPECT_EQ(controller->brightness(), Brightness::Dark);
  EXPECT_EQ(controller->palette(), AppPalette::dark());
  // Setting a mode also installs the palette and style sheet on qApp. The application's sheet only
  // has to start with the theme's sheet, leaving room for rules after it.
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor(0x1B1714));
  EXPECT_TRUE(qApp->styleSheet().startsWith(controller->theme().styleSheet));

  // Only system mode reacts to changed(); an explicit dark or light keeps its brightness.
  fake->set(Brightness::Light);
  EXPECT_EQ(controller->brightness(), Brightness::Dark) << "an explicit mode ignores the desktop";

  controller->setMode(QStringLiteral("system"), false);
  EXPECT_EQ(controller->brightness(), Brightness::Light);
  fake->set(Brightness::Dark);
  EXPECT_EQ(controller->brightness(), Brightness::Dark) << "follows a change while running";
  // Losing the preference again falls back to light.
  fake->set(std::nullopt);
  EXPECT_EQ(controller->brightness(), Brightness::Light);

  // An unknown mode name is stored as "system".
  controller->setMode(QStringLiteral("sepia"), false);
  EXPECT_EQ(controller->mode(), QStringLiteral("system"));

  FakeColorScheme* darkDesktop = nullptr;
  auto second = controllerWith(&darkDesktop, Brightness::Dark);
  // Called without the second argument, which animates in the next test, yet a controller's first
  // theme still lands without a blend.
  second->setMode(QStringLiteral("system"));
  EXPECT_EQ(second->brightness(), Brightness::Dark);
  EXPECT_FALSE(second->isAnimating()) << "the first theme is applied at once";
}

TEST(ThemeController, BlendsThePaletteOverTwoHundredMilliseconds) {
  FakeColorScheme* fake = nullptr;
  auto controller = controllerWith(&fake);
  controller->setMode(QStringLiteral("light"), false);
  QSignalSpy steps(controller.get(), &ThemeController::paletteChanged);
  QSignalSpy themes(controller.get(), &ThemeController::themeChanged);

  // The theme (brightness and style sheet) switches at once and themeChanged fires once. Only the
  // palette is blended, with paletteChanged emitted on its steps.
  controller->setMode(QStringLiteral("dark"));
  EXPECT_EQ(themes.count(), 1);
  EXPECT_EQ(controller->theme().brightness, Brightness::Dark) << "the scheme switches at once";
  EXPECT_TRUE(controller->isAnimating());
  // First wait for an in-between palette, which proves a blend happened, then for the animation to
  // end on exactly the dark palette.
  ASSERT_TRUE(test::waitUntil(
      [&] { return controller->palette() != AppPalette::light() && controller->palette() != AppPalette::dark(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !controller->isAnimating(); }));
  EXPECT_EQ(controller->palette(), AppPalette::dark());
  EXPECT_GE(steps.count(), 3);

  // Turning back half-way starts from the blended colours, not from a jump to either end.
  controller->setMode(QStringLiteral("light"));
  ASSERT_TRUE(test::waitUntil([&] { return controller->palette() != AppPalette::dark(); }));
  const AppPalette halfway = controller->palette();
  // Reversing mid-blend keeps the current palette as the new start, so nothing jumps at the moment
  // of the call.
  controller->setMode(QStringLiteral("dark"));
  EXPECT_EQ(controller->palette(), halfway);
}

// The generated style sheet parses and reaches the widgets: a filled button is painted in the primary
// colour and a focused input's outline turns primary.
TEST(ThemeController, StyleSheetStylesWidgets) {
  QStringList warnings;
  // qInstallMessageHandler takes a plain function pointer, so the handler lambda cannot capture.
  // It reaches the warning list through this static pointer instead.
  static QStringList* sink = nullptr;
  sink = &warnings;
  const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type >= QtWarningMsg) sink->append(msg);
  });
  FakeColorScheme* fake = nullptr;
  auto controller = controllerWith(&fake);
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    // Each mode builds a fresh window, so its widgets are styled with that mode's sheet.
    controller->setMode(mode, false);
    const AppTheme& theme = controller->theme();
    QWidget window;
    // The layout and the widgets added to it are parented to window, which deletes them when it
    // leaves scope at the end of each iteration.
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Start"));
    button->setProperty("variant", QStringLiteral("filled"));
    auto* input = new QLineEdit;
    auto* error = new QLabel(QStringLiteral("Could not save"));
    error->setProperty("role", QStringLiteral("error"));
    layout->addWidget(button);
    layout->addWidget(input);
    layout->addWidget(error);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    input->setFocus();
    // The outline check below reads the focused state, so focus must have arrived before the grab.
    ASSERT_TRUE(test::waitUntil([&] { return input->hasFocus(); }));

    const QImage b = button->grab().toImage();
    // Pixel 4 in from the left at half height lies inside the button's filled background.
    EXPECT_EQ(QColor(b.pixel(4, b.height() / 2)), theme.primary);
    EXPECT_GE(button->height(), 44) << "padded 24 x 14";
    const QImage i = input->grab().toImage();
    // The input's top row is its border, primary while focused; its centre shows the fill.
    EXPECT_EQ(QColor(i.pixel(i.width() / 2, 0)), theme.primary) << "focused outline";
    EXPECT_EQ(QColor(i.pixel(i.width() / 2, i.height() / 2)), theme.inputFill);
    EXPECT_EQ(error->palette().color(QPalette::WindowText), theme.error) << "error lines in this theme's colour";
  }
  // The previous handler and an empty application sheet are restored before the warnings are
  // checked, so later tests start from a plain application even when an expectation here has
  // failed.
  qInstallMessageHandler(previous);
  qApp->setStyleSheet(QString());
  // A warning that mentions "style" is taken as a sheet Qt could not parse or apply.
  for (const QString& w : warnings)
    EXPECT_FALSE(w.contains(QStringLiteral("style"), Qt::CaseInsensitive)) << w.toStdString();
}

// The combo chevron is rendered into the user's cache once and found there by later starts; with no
// writable cache it goes to a private folder instead. Either way the style sheet names a real image.
TEST(ThemeController, ComboChevronIsCachedAcrossStarts) {
  QTemporaryDir home;
  // The original value is kept so the end of the test can restore it, or remove the variable if it
  // was unset.
  const QByteArray saved = qgetenv("XDG_CACHE_HOME");
  // Each call builds a new controller as a fresh start would, pulls the chevron's path out of the
  // applied sheet, checks that the image there is 12 × 12 pixels, then clears the sheet.
  const auto chevronOf = [] {
    FakeColorScheme* fake = nullptr;
    auto controller = controllerWith(&fake);
    controller->setMode(QStringLiteral("light"), false);
    const QString sheet = qApp->styleSheet();
    const QRegularExpression url(QStringLiteral("down-arrow \\{ image: url\\(\"([^\"]+)\"\\)"));
    const QString file = url.match(sheet).captured(1);
    EXPECT_FALSE(file.isEmpty()) << "no chevron rule";
    EXPECT_EQ(QImage(file).size(), QSize(12, 12)) << file.toStdString();
    qApp->setStyleSheet(QString());
    return file;
  };

  // Pointing the cache into the temporary directory makes the first render land where the test can
  // find it and where it is removed afterwards.
  qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
  const QString first = chevronOf();
  EXPECT_TRUE(first.startsWith(home.path())) << first.toStdString();
  const QDateTime written = QFileInfo(first).lastModified();
  // A second start gets the same file with an unchanged modification time, so the cached image was
  // reused rather than rendered again.
  EXPECT_EQ(chevronOf(), first);
  EXPECT_EQ(QFileInfo(first).lastModified(), written);

  // A cache path that cannot be a folder (a file stands in its way).
  QFile blocker(home.filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // With a plain file standing at the cache path no folder can be made there, so the chevron must
  // go somewhere outside the temporary home.
  qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("blocked")).toUtf8());
  EXPECT_FALSE(chevronOf().startsWith(home.path()));

  // isNull tells an unset variable from one set to an empty value, so each is restored as it was.
  if (saved.isNull()) {
    qunsetenv("XDG_CACHE_HOME");
  } else {
    qputenv("XDG_CACHE_HOME", saved);
  }
}

}  // namespace
}  // namespace qm
