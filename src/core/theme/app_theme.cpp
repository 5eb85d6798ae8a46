/*
 * Builds Quillmere's light and dark looks from one set of colour tokens. tokensFor picks thirteen
 * colours by brightness, and paletteFrom and buildAppTheme derive the AppPalette and the scheme
 * colours from them. paletteFor and buildStyleSheet then read the finished AppTheme, so they must
 * run after every scheme field is set. The file also maps each TextStyle to a pixel size, weight,
 * line height and muted flag, registers the bundled fonts once and attaches card shadows.
 */
#include "core/theme/app_theme.h"

#include "base/log.h"
#include "core/theme/style_sheet.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QWidget>

#include <algorithm>

namespace qm {
namespace {

// The brace lists in tokensFor fill these fields by position, so reordering the fields silently
// swaps colours.
struct Tokens {
  QColor background, surface, primary, potato, leaf, border, ink, muted, danger, warning;
  QColor gold, silver, bronze;
};

// Only Dark gets the dark set; every other value falls to the light one.
Tokens tokensFor(Brightness b) {
  if (b == Brightness::Dark) {
    return {QColor(0x1B1714), QColor(0x262019), QColor(0xFF6A5C), QColor(0xE0B25E), QColor(0x7FB86F),
            QColor(0x3A3128), QColor(0xF3ECE3), QColor(0xA89A88), QColor(0xFF6A5C), QColor(0xF0A24A),
            QColor(0xF2B93B), QColor(0xB7BDC4), QColor(0xC98A58)};
  }
  return {QColor(0xFAF6F0), QColor(0xFFFFFF), QColor(0xE5483B), QColor(0xD6A24A), QColor(0x5C9A4E),
          QColor(0xE7DED2), QColor(0x2A211B), QColor(0x8A7E70), QColor(0xD2483B), QColor(0xE08A2B),
          QColor(0xD99A00), QColor(0x8C939B), QColor(0xA5683A)};
}

QColor withAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// Positional initialisation in AppPalette's member order: success repeats leaf, and the two tints
// are leaf and potato at alpha 38 of 255 (about 15 %). Primary, background, surface and ink are
// not part of AppPalette.
AppPalette paletteFrom(const Tokens& t) {
  return {
      t.potato, t.leaf, t.border, t.muted, t.danger, t.warning, t.leaf, withAlpha(t.leaf, 38), withAlpha(t.potato, 38),
      t.gold, t.silver, t.bronze};
}

// Each channel, alpha included, is rounded separately; for example 0 to 255 at t = 0.5 gives
// qRound(127.5) = 128.
QColor lerpColour(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](int x, int y) { return qRound(x + (y - x) * t); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

// Reads the scheme fields of `t`, so buildAppTheme calls it only after filling them.
QPalette paletteFor(const AppTheme& t) {
  QPalette p;
  const auto set = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
  set(QPalette::Window, t.background);
  set(QPalette::WindowText, t.ink);
  set(QPalette::Base, t.surface);
  set(QPalette::AlternateBase, t.surfaceHighest);
  set(QPalette::Text, t.ink);
  set(QPalette::Button, t.surface);
  set(QPalette::ButtonText, t.ink);
  set(QPalette::BrightText, Qt::white);
  set(QPalette::PlaceholderText, t.hint);
  set(QPalette::Highlight, t.primary);
  set(QPalette::HighlightedText, t.onPrimary);
  set(QPalette::Link, t.primary);
  set(QPalette::LinkVisited, t.primary);
  // Tooltips are inverted: ink pill with paper text.
  set(QPalette::ToolTipBase, t.ink);
  set(QPalette::ToolTipText, t.background);
  set(QPalette::Light, t.surface);
  set(QPalette::Midlight, t.surfaceHighest);
  set(QPalette::Mid, t.outline);
  set(QPalette::Dark, t.onSurfaceVariant);
  set(QPalette::Shadow, withAlpha(t.ink, 60));
  const QColor disabledText = withAlpha(t.ink, 97);  // ink at 38 %
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabledText);
  }
  // A disabled selection shows as a faint ink wash at alpha 30 instead of the primary colour.
  p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(t.ink, 30));
  return p;
}

struct TypeSpec {
  int size;
  int weight;
  qreal lineHeight;
  bool muted;
};

// Sizes are pixel sizes, because appFont passes them to setPixelSize. Only BodySmall and
// LabelSmall are muted.
TypeSpec specOf(TextStyle s) {
  constexpr int bold = QFont::Bold, semi = QFont::DemiBold, regular = QFont::Normal;
  switch (s) {
    case TextStyle::DisplayLarge:
      return {48, bold, 1.1, false};
    case TextStyle::DisplayMedium:
      return {38, bold, 1.12, false};
    case TextStyle::DisplaySmall:
      return {30, bold, 1.15, false};
    case TextStyle::HeadlineLarge:
      return {26, bold, 1.2, false};
    case TextStyle::HeadlineMedium:
      return {22, bold, 1.22, false};
    case TextStyle::HeadlineSmall:
      return {19, semi, 1.25, false};
    case TextStyle::TitleLarge:
      return {19, bold, 1.3, false};
    case TextStyle::TitleMedium:
      return {16, semi, 1.3, false};
    case TextStyle::TitleSmall:
      return {14, semi, 1.3, false};
    case TextStyle::BodyLarge:
      return {16, regular, 1.45, false};
    case TextStyle::BodyMedium:
      return {14, regular, 1.45, false};
    case TextStyle::BodySmall:
      return {12, regular, 1.4, true};
    case TextStyle::LabelLarge:
      return {14, semi, 1.2, false};
    case TextStyle::LabelMedium:
      return {12, semi, 1.2, false};
    case TextStyle::LabelSmall:
      return {11, semi, 1.2, true};
  }
  // Reached only for a value outside the enumerators; it repeats BodyMedium's spec.
  return {14, regular, 1.45, false};
}

}  // namespace

AppPalette AppPalette::light() {
  return paletteFrom(tokensFor(Brightness::Light));
}
AppPalette AppPalette::dark() {
  return paletteFrom(tokensFor(Brightness::Dark));
}

// The brace list must follow AppPalette's member order. Because of the clamp, t = 1.7 gives
// exactly `b`.
AppPalette AppPalette::lerp(const AppPalette& a, const AppPalette& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {lerpColour(a.potato, b.potato, t),        lerpColour(a.leaf, b.leaf, t),
          lerpColour(a.border, b.border, t),        lerpColour(a.muted, b.muted, t),
          lerpColour(a.danger, b.danger, t),        lerpColour(a.warning, b.warning, t),
          lerpColour(a.success, b.success, t),      lerpColour(a.successTint, b.successTint, t),
          lerpColour(a.potatoTint, b.potatoTint, t), lerpColour(a.gold, b.gold, t),
          lerpColour(a.silver, b.silver, t),        lerpColour(a.bronze, b.bronze, t)};
}

AppTheme buildAppTheme(Brightness b) {
  const Tokens k = tokensFor(b);
  const bool dark = b == Brightness::Dark;
  // The containers are the primary, secondary and error colours at this alpha, stronger on the
  // dark background: 60 against 32.
  const int container = dark ? 60 : 32;
  AppTheme t;
  t.brightness = b;
  t.appPalette = paletteFrom(k);
  t.primary = k.primary;
  t.onPrimary = Qt::white;
  t.primaryContainer = withAlpha(k.primary, container);
  t.onPrimaryContainer = k.primary;
  t.secondary = k.potato;
  t.onSecondary = dark ? Qt::black : Qt::white;
  t.secondaryContainer = withAlpha(k.potato, container);
  t.onSecondaryContainer = k.potato;
  t.tertiary = k.leaf;
  t.onTertiary = Qt::white;
  t.background = k.background;
  t.surface = k.surface;
  t.ink = k.ink;
  t.surfaceHighest = dark ? QColor(0x332B22) : QColor(0xF1E9DC);
  t.onSurfaceVariant = k.muted;
  t.outline = k.border;
  t.outlineVariant = withAlpha(k.border, 140);
  t.error = k.danger;
  t.onError = Qt::white;
  t.errorContainer = withAlpha(k.danger, container);
  t.hint = k.muted;
  t.inputFill = dark ? k.surface : k.background;
  // The cardShadow colour is what addCardShadow uses.
  t.cardShadow = dark ? QColor(Qt::transparent) : withAlpha(k.ink, 18);
  t.palette = paletteFor(t);
  t.styleSheet = buildStyleSheet(t);
  return t;
}

QStringList appFontFamilies() {
  return {QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji"),
          QStringLiteral("sans-serif")};
}

bool installAppFonts() {
  // The static local runs the lambda once per process, so later calls return the first result
  // without registering fonts again. The result is true when Inter is already installed, or when
  // at least one bundled file under :/qm/fonts loads.
  static const bool available = [] {
    if (QFontDatabase::families().contains(QStringLiteral("Inter"))) return true;
    bool any = false;
    QDirIterator it(QStringLiteral(":/qm/fonts"));
    while (it.hasNext()) {
      const QString file = it.next();
      if (QFontDatabase::addApplicationFont(file) < 0) {
        log::debug(QStringLiteral("Font not loaded: ") + file);
      } else {
        any = true;
      }
    }
    return any;
  }();
  return available;
}

// Line height and the muted flag are not part of a QFont; hand-painting code reads
// lineHeightFactor, and setTextStyle sets the muted property.
QFont appFont(TextStyle s) {
  const TypeSpec spec = specOf(s);
  QFont font;
  font.setFamilies(appFontFamilies());
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(spec.size);
  font.setWeight(static_cast<QFont::Weight>(spec.weight));
  return font;
}

qreal lineHeightFactor(TextStyle s) {
  return specOf(s).lineHeight;
}
bool isMutedStyle(TextStyle s) {
  return specOf(s).muted;
}

void setTextStyle(QWidget* w, TextStyle s) {
  w->setFont(appFont(s));
  // The property is changed and the widget re-polished only when the flag actually differs, which
  // spares a style recomputation on repeated calls.
  if (w->property("muted").toBool() != isMutedStyle(s)) {
    w->setProperty("muted", isMutedStyle(s));
    repolish(w);
  }
}

// QWidget deletes a previously installed effect when a new one (or null) is set, so calling this
// again on a theme change does not stack shadows.
void addCardShadow(QWidget* card, const AppTheme& theme) {
  if (theme.brightness == Brightness::Dark) {
    card->setGraphicsEffect(nullptr);
    return;
  }
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setBlurRadius(6);
  shadow->setOffset(0, 1);
  shadow->setColor(theme.cardShadow);
  card->setGraphicsEffect(shadow);
}

AppPalette appPaletteOf(const ThemeController* controller) {
  return controller ? controller->palette() : AppPalette::light();
}

}  // namespace qm
