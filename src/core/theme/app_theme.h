#pragma once

// The look of Quillmere comes from here: a few colour tokens (warm paper and ink, tomato red, potato
// gold, leaf green) become the light or dark theme — a QPalette, one generated style sheet and the
// type scale as QFont presets. `ThemeController` applies the theme to the application, follows the
// desktop's colour scheme in the "system" mode and blends `AppPalette` when the theme changes, so
// custom-painted widgets can fade with it.
//
// Style sheet hooks (dynamic properties; set them before the widget is shown, or re-polish):
//   QPushButton  variant = "filled"          primary fill, white text (the main action)
//                          "tonal"           primary at low alpha, primary text
//                          "outlined"        ink text, border-coloured outline (also the default)
//                          "text"            primary text, no outline, small padding
//                          "danger"          danger fill, white text (a destructive confirm)
//                          "danger-outlined" danger text and outline
//                          "chip"            fully round, outlined; checked = primary tint
//   QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDateTimeEdit:  error = true
//                                            danger outline
//   QFrame       card = true                 surface, radius 16 (see addCardShadow)
//                divider = true              a 1 px line in the border colour (so are HLine/VLine)
//   any widget   muted = true                text in the muted colour (setTextStyle sets it)
//                surface = true              surface background (sheets, panels)

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;
class QVariantAnimation;
class QWidget;

namespace qm {

class SystemColorScheme;

enum class Brightness { Light, Dark };

// Colours the standard scheme has no slot for. Members in this order; `lerp` blends each one.
struct AppPalette {
  QColor potato, leaf, border, muted, danger, warning, success, successTint, potatoTint;
  // Medal colours of places 1, 2 and 3 (amber, grey, brown).
  QColor gold, silver, bronze;

  static AppPalette light();
  static AppPalette dark();
  static AppPalette forBrightness(Brightness b) { return b == Brightness::Dark ? dark() : light(); }
  // Linear blend of every channel (alpha included); t is clamped to 0..1.
  static AppPalette lerp(const AppPalette& a, const AppPalette& b, double t);

  bool operator==(const AppPalette&) const = default;
};

struct AppTheme {
  Brightness brightness = Brightness::Light;
  QPalette palette;
  QString styleSheet;
  AppPalette appPalette;

  // The colour scheme.
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary;
  QColor background, surface, ink, surfaceHighest, onSurfaceVariant;
  QColor outline, outlineVariant;
  QColor error, onError, errorContainer;
  QColor hint;        // = muted
  QColor inputFill;   // background in light, surface in dark
  QColor cardShadow;  // ink at alpha 18 in light; transparent in dark (cards lie flat)
};

AppTheme buildAppTheme(Brightness b);

enum class TextStyle {
  DisplayLarge,
  DisplayMedium,
  DisplaySmall,
  HeadlineLarge,
  HeadlineMedium,
  HeadlineSmall,
  TitleLarge,
  TitleMedium,
  TitleSmall,
  BodyLarge,
  BodyMedium,
  BodySmall,
  LabelLarge,
  LabelMedium,
  LabelSmall
};

// Inter with fallbacks for Chinese and emoji (pixel size and weight of the type scale).
QFont appFont(TextStyle s);
// Line height as a multiple of the font size, for text painted by hand.
qreal lineHeightFactor(TextStyle s);
// Body small and label small are drawn in the muted colour.
bool isMutedStyle(TextStyle s);
// Sets the font of `s` on `w` and marks it muted when the style is.
void setTextStyle(QWidget* w, TextStyle s);
// "Inter", "Noto Sans CJK SC", "Noto Color Emoji", "sans-serif": missing ones are skipped by Qt.
QStringList appFontFamilies();
// Registers the Inter faces built into the program unless the system has Inter. Safe to call twice.
// Returns true when Inter is available afterwards.
bool installAppFonts();

// Re-applies the style sheet to `w` after one of the properties above changed on a shown widget.
void repolish(QWidget* w);

// A faint ink shadow under a card in the light theme; none in the dark one.
void addCardShadow(QWidget* card, const AppTheme& theme);

// Owns the theme mode ("light" | "dark" | "system"), applies the theme (palette, style sheet, font,
// Fusion style) to the QApplication, and blends `AppPalette` over 200 ms when the brightness changes.
// `paletteChanged` fires on every blend step and on every theme change; `themeChanged` once per
// brightness change, after the application has the new palette and style sheet.
class ThemeController final : public QObject {
  Q_OBJECT

 public:
  // `system` defaults to the desktop's colour scheme (the XDG portal, then the platform palette).
  // Until the first setMode the theme is the light one and nothing is applied.
  explicit ThemeController(std::unique_ptr<SystemColorScheme> system = nullptr, QObject* parent = nullptr);
  ~ThemeController() override;

  // An unknown mode counts as "system". With animate false the palette jumps (start-up).
  void setMode(const QString& mode, bool animate = true);
  QString mode() const { return mode_; }

  const AppTheme& theme() const { return theme_; }
  AppPalette palette() const { return palette_; }
  Brightness brightness() const { return theme_.brightness; }
  bool isAnimating() const;

  // Off: the controller only computes (tests of widgets that own their palette).
  void setApplyToApplication(bool apply) { applyToApplication_ = apply; }

 Q_SIGNALS:
  void paletteChanged();
  void themeChanged();

 private:
  Brightness resolve() const;
  void update(bool animate);
  void apply();
  QString comboArrowRules();

  std::unique_ptr<SystemColorScheme> system_;
  QString mode_ = QStringLiteral("system");
  AppTheme theme_;
  AppPalette palette_;
  AppPalette from_;
  QVariantAnimation* animation_ = nullptr;
  std::unique_ptr<QTemporaryDir> imageDir_;
  bool applyToApplication_ = true;
  bool applied_ = false;
};

// The palette of `controller`, or the light one when there is none.
AppPalette appPaletteOf(const ThemeController* controller);

}  // namespace qm
