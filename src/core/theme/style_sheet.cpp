/*
 * Produces the application's Qt style sheet by substituting theme colours into a fixed template of
 * @name@ placeholders. buildStyleSheet first derives hover, pressed, tint and disabled colours
 * from the theme's base colours with alpha (new opacity) and over (opaque blend), then replaces
 * each placeholder with the colour's CSS hex form. repolish makes Qt re-evaluate a widget's rules
 * after a dynamic property used in a selector changes.
 */
#include "core/theme/style_sheet.h"

#include "core/theme/app_theme.h"

#include <QStyle>
#include <QWidget>

#include <utility>
#include <vector>

namespace qm {
namespace {

// Placeholders (@name@) are replaced by the theme's colours. Inputs draw a 1 px border and 2 px when
// focused (style sheets round lengths to whole pixels); the padding shrinks by the difference so the
// text does not move.
constexpr char16_t kTemplate[] =
    uR"QSS(
QMainWindow { background: @background@; }
QWidget[surface="true"] { background: @surface@; }
QWidget[muted="true"] { color: @muted@; }
QLabel[role="error"] { color: @danger@; }
QLabel { background: transparent; }

QPushButton {
  background: transparent; color: @ink@; border: 1px solid @border@; border-radius: 12px;
  padding: 13px 23px; font-weight: 600; min-height: 18px;
}
QPushButton:hover { background: @inkHover@; }
QPushButton:pressed { background: @inkPressed@; }
QPushButton[focusRing="true"]:focus { border-color: @primary@; }
QPushButton:disabled { color: @disabledText@; border-color: @disabledFill@; }
QPushButton[variant="filled"] { background: @primary@; color: @onPrimary@; border: none; padding: 14px 24px; }
QPushButton[variant="filled"]:hover { background: @primaryHover@; }
QPushButton[variant="filled"]:pressed { background: @primaryPressed@; }
QPushButton[variant="filled"][focusRing="true"]:focus { background: @primaryHover@; }
QPushButton[variant="filled"]:disabled { background: @disabledFill@; color: @disabledText@; }
QPushButton[variant="tonal"] { background: @primaryContainer@; color: @primary@; border: none; padding: 14px 24px; }
QPushButton[variant="tonal"]:hover { background: @primaryContainerHover@; }
QPushButton[variant="tonal"]:disabled { background: @disabledFill@; color: @disabledText@; }
QPushButton[variant="danger"] { background: @danger@; color: @onError@; border: none; padding: 14px 24px; }
QPushButton[variant="danger"]:hover { background: @dangerHover@; }
QPushButton[variant="danger"]:pressed { background: @dangerPressed@; }
QPushButton[variant="danger-outlined"] { color: @danger@; border-color: @danger@; }
QPushButton[variant="danger-outlined"]:hover { background: @dangerTint@; }
QPushButton[variant="danger-text"] { color: @danger@; border: none; border-radius: 8px; padding: 8px 12px; min-height: 0; }
QPushButton[variant="danger-text"]:hover, QPushButton[variant="danger-text"][focusRing="true"]:focus { background: @dangerTint@; }
QPushButton[variant="danger-text"]:pressed { background: @dangerTint@; }
QPushButton[variant="text"] {
  color: @primary@; border: none; border-radius: 8px; padding: 8px 12px; min-height: 0;
}
QPushButton[variant="text"]:hover { background: @primaryTint@; }
QPushButton[variant="text"]:pressed { background: @primaryContainer@; }
QPushButton[variant="text"][focusRing="true"]:focus { background: @primaryTint@; }
QPushButton[variant="text"]:disabled { color: @disabledText@; }
QPushButton[variant="chip"] {
  border-radius: 16px; padding: 6px 14px; min-height: 18px; font-weight: 500; background: transparent;
}
QPushButton[variant="chip"]:checked { background: @primaryContainer@; border-color: @primary@; color: @primary@; }

QToolButton { background: transparent; border: none; border-radius: 8px; padding: 6px; }
QToolButton:hover { background: @inkHover@; }
QToolButton:pressed, QToolButton:checked { background: @inkPressed@; }

QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox {
  background: @inputFill@; color: @ink@; border: 1px solid @border@; border-radius: 12px;
  padding: 11px 13px; selection-background-color: @primary@; selection-color: @onPrimary@;
}
QTextEdit, QPlainTextEdit { padding: 7px 9px; }
QLineEdit[focusRing="true"]:focus, QTextEdit[focusRing="true"]:focus, QPlainTextEdit[focusRing="true"]:focus,
QAbstractSpinBox[focusRing="true"]:focus, QComboBox[focusRing="true"]:focus, QComboBox:on {
  border: 2px solid @primary@; padding: 10px 12px;
}
QTextEdit[focusRing="true"]:focus, QPlainTextEdit[focusRing="true"]:focus { padding: 6px 8px; }
QLineEdit[error="true"], QTextEdit[error="true"], QPlainTextEdit[error="true"],
QAbstractSpinBox[error="true"], QComboBox[error="true"] { border: 2px solid @danger@; padding: 10px 12px; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled {
  color: @disabledText@; border-color: @disabledFill@;
}
QComboBoxPrivateContainer { background: @surface@; border: 1px solid @border@; border-radius: 8px; padding: 0; }
QComboBox QAbstractItemView {
  background: @surface@; border: none; border-radius: 8px; padding: 4px; outline: none;
  selection-background-color: @surfaceHighest@; selection-color: @ink@;
}
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { border: none; width: 20px; }

QFrame[card="true"] { background: @surface@; border: none; border-radius: 16px; }
QFrame[frameShape="4"], QFrame[frameShape="5"], QFrame[divider="true"] { background: @border@; border: none; }
QFrame[frameShape="4"] { max-height: 1px; min-height: 1px; }
QFrame[frameShape="5"] { max-width: 1px; min-width: 1px; }

QAbstractItemView { background: transparent; border: none; outline: none; }
QAbstractItemView[popup="true"] {
  background: @surface@; color: @ink@; border: 1px solid @border@; border-radius: 8px; padding: 4px;
}
QHeaderView { background: transparent; border: none; }
QHeaderView::section {
  background: @surface@; color: @muted@; border: none; border-bottom: 1px solid @border@; padding: 6px 10px;
  font-weight: 600;
}
QTableCornerButton::section { background: @surface@; border: none; }
QListView::item, QTreeView::item { border-radius: 8px; padding: 0 8px; min-height: 36px; }
QListView::item:hover, QTreeView::item:hover { background: @inkHover@; }
QListView::item:selected, QTreeView::item:selected { background: @primaryContainer@; color: @ink@; }

QMenu { background: @surface@; border: 1px solid @border@; border-radius: 8px; padding: 6px; }
QMenu::item { padding: 8px 20px 8px 12px; border-radius: 6px; background: transparent; }
QMenu::item:selected { background: @surfaceHighest@; }
QMenu::item:disabled { color: @disabledText@; }
QMenu::separator { height: 1px; background: @border@; margin: 4px 8px; }

QToolTip { background: @tooltipBase@; color: @tooltipText@; border: none; border-radius: 6px; padding: 6px 10px; }

QTabBar::tab {
  background: transparent; color: @muted@; border: none; border-bottom: 2px solid transparent;
  padding: 10px 16px; font-weight: 600;
}
QTabBar::tab:selected { color: @primary@; border-bottom-color: @primary@; }
QTabWidget::pane { border: none; }

QProgressBar { background: @primaryTrack@; border: none; border-radius: 3px; max-height: 6px; min-height: 6px; }
QProgressBar::chunk { background: @primary@; border-radius: 3px; }

QSlider::groove:horizontal { height: 4px; background: @border@; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @primary@; border-radius: 2px; }
QSlider::handle:horizontal { background: @primary@; width: 18px; height: 18px; margin: -7px 0; border-radius: 9px; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @scrollHandle@; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 32px; margin: 0 1px; }
QScrollBar::handle:horizontal { min-width: 32px; margin: 1px 0; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: @scrollHandleHover@; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }

QToolBar { background: @background@; border: none; spacing: 4px; }
QCheckBox, QRadioButton { spacing: 10px; }
)QSS";

// Opaque colours become #RRGGBB. Others become #AARRGGBB, with alpha first, which Qt style sheets
// accept. Example: alpha 20 gives a leading 14 after the #.
QString css(const QColor& c) {
  return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Replaces the alpha outright on the 0–255 scale, ignoring the colour's own alpha. Example: 48 is
// about 19% opacity.
QColor alpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

// `overlay` laid over `base` at `amount` (state layers of hovered and pressed controls).
QColor over(const QColor& base, const QColor& overlay, double amount) {
  // Linear blend per channel, rounded. Example: red 200 over white at 0.08 gives 200 + 55 × 0.08 =
  // 204.4, which rounds to 204. The base alpha is kept, so the result is a solid colour when the
  // base is.
  const auto mix = [amount](int x, int y) { return qRound(x + (y - x) * amount); };
  return QColor(mix(base.red(), overlay.red()), mix(base.green(), overlay.green()), mix(base.blue(), overlay.blue()),
                base.alpha());
}

}  // namespace

// Every placeholder in the template has an entry below. An unknown name would stay in the sheet as
// literal @name@ text, so a new placeholder needs a new entry here.
QString buildStyleSheet(const AppTheme& t) {
  // Dark themes use stronger alphas for the container hover and the scroll handles, since a faint
  // overlay shows less against dark surfaces.
  const bool dark = t.brightness == Brightness::Dark;
  // Tints and state layers are derived here rather than stored in the theme. Hover over primary
  // and error blends 8% white and pressed blends 12% black. The ink-based colours carry their own
  // alpha (14, 26, 30 and 97 of 255), so they show the surface beneath them.
  const std::vector<std::pair<QString, QColor>> colours = {
      {QStringLiteral("ink"), t.ink},
      {QStringLiteral("muted"), t.onSurfaceVariant},
      {QStringLiteral("background"), t.background},
      {QStringLiteral("surface"), t.surface},
      {QStringLiteral("surfaceHighest"), t.surfaceHighest},
      {QStringLiteral("border"), t.outline},
      {QStringLiteral("primary"), t.primary},
      {QStringLiteral("onPrimary"), t.onPrimary},
      {QStringLiteral("primaryContainer"), t.primaryContainer},
      {QStringLiteral("primaryContainerHover"), alpha(t.primary, dark ? 84 : 48)},
      {QStringLiteral("primaryTint"), alpha(t.primary, 20)},
      {QStringLiteral("primaryTrack"), alpha(t.primary, 30)},
      {QStringLiteral("primaryHover"), over(t.primary, Qt::white, 0.08)},
      {QStringLiteral("primaryPressed"), over(t.primary, Qt::black, 0.12)},
      {QStringLiteral("danger"), t.error},
      {QStringLiteral("onError"), t.onError},
      {QStringLiteral("dangerHover"), over(t.error, Qt::white, 0.08)},
      {QStringLiteral("dangerPressed"), over(t.error, Qt::black, 0.12)},
      {QStringLiteral("dangerTint"), alpha(t.error, 20)},
      {QStringLiteral("inputFill"), t.inputFill},
      {QStringLiteral("inkHover"), alpha(t.ink, 14)},
      {QStringLiteral("inkPressed"), alpha(t.ink, 26)},
      {QStringLiteral("disabledText"), alpha(t.ink, 97)},
      {QStringLiteral("disabledFill"), alpha(t.ink, 30)},
      {QStringLiteral("tooltipBase"), t.palette.color(QPalette::ToolTipBase)},
      {QStringLiteral("tooltipText"), t.palette.color(QPalette::ToolTipText)},
      {QStringLiteral("scrollHandle"), alpha(t.ink, dark ? 70 : 55)},
      {QStringLiteral("scrollHandleHover"), alpha(t.ink, dark ? 120 : 100)},
  };
  // The template is a UTF-16 literal, so it converts without a decoding step.
  QString sheet = QString::fromUtf16(kTemplate);
  for (const auto& [name, colour] : colours) {
    // Matching with the @ delimiters on both sides keeps one name from replacing part of a longer
    // one. @primary@ never matches inside @primaryHover@. replace changes every occurrence of a
    // name.
    sheet.replace(QLatin1Char('@') + name + QLatin1Char('@'), css(colour));
  }
  return sheet;
}

// Qt matches property selectors such as [error="true"] only when a widget is polished. Unpolish
// and polish after changing such a property apply the new rules, and update repaints the widget
// with them.
void repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

}  // namespace qm
