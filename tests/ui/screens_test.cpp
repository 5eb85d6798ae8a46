// Pictures of the look for people to judge (saved under BUILD/screens): a sample window in both
// themes, with a bottom sheet, a dialog and a snack bar, and the painted icons. The checks here are
// only that each piece appeared.

#include "screens.h"
#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/theme/system_color_scheme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "support/await.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Reports no system preference, so the mode set on ThemeController alone decides light or dark.
class NoScheme final : public SystemColorScheme {
 public:
  std::optional<Brightness> preferred() override { return std::nullopt; }
};

// Rendered at twice the pixel density, as on a 2x display.
QImage shot(QWidget* w) {
  // The image has twice the pixel size and a ratio of 2, so render() paints logical coordinates at
  // 2x detail. The transparent fill keeps unpainted areas see-through.
  QImage image(w->size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  w->render(&image);
  return image;
}

QLabel* label(const QString& text, TextStyle style) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  setTextStyle(l, style);
  return l;
}

QPushButton* button(const QString& text, const char* variant) {
  auto* b = new QPushButton(text);
  // A null variant leaves the property unset, so the button keeps the default look.
  if (variant) b->setProperty("variant", QString::fromLatin1(variant));
  return b;
}

// Builds a 360 x 700 window holding a wide spread of widget kinds and their variant properties.
// The caller owns the result, and the theme is used only for the card's shadow.
QWidget* sampleWindow(const AppTheme& theme) {
  auto* window = new QWidget;
  window->setObjectName(QStringLiteral("sampleWindow"));
  // Styled background plus auto-fill make the window paint its own background, so render()
  // captures it rather than leaving it transparent.
  window->setAttribute(Qt::WA_StyledBackground);
  window->setAutoFillBackground(true);
  window->resize(360, 700);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  layout->addWidget(label(QStringLiteral("Today"), TextStyle::HeadlineMedium));
  layout->addWidget(label(QStringLiteral("3 potatoes · 2 tomatoes · 今天 🍅"), TextStyle::BodySmall));

  auto* icons = new QHBoxLayout;
  icons->addWidget(new PotatoIcon);
  icons->addWidget(new TomatoIcon);
  icons->addWidget(new BasketIcon);
  icons->addWidget(new CupIcon);
  icons->addSpacing(12);
  icons->addWidget(new TomatoIcon(40));
  icons->addWidget(new CupIcon(40));
  icons->addStretch();
  layout->addLayout(icons);

  auto* card = new QFrame;
  card->setProperty("card", true);
  auto* cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(16, 14, 16, 14);
  cardLayout->addWidget(label(QStringLiteral("Write the quarterly report"), TextStyle::TitleMedium));
  cardLayout->addWidget(label(QStringLiteral("写季度报告 — due tomorrow 09:00"), TextStyle::BodyMedium));
  auto* progress = new QProgressBar;
  progress->setTextVisible(false);
  progress->setValue(60);
  cardLayout->addWidget(progress);
  // The card's shadow comes from the theme, which is why the window is rebuilt for each mode.
  addCardShadow(card, theme);
  layout->addWidget(card);

  auto* row1 = new QHBoxLayout;
  row1->addWidget(button(QStringLiteral("Start"), "filled"));
  row1->addWidget(button(QStringLiteral("Skip"), "outlined"));
  row1->addWidget(button(QStringLiteral("Reset"), "text"));
  layout->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(button(QStringLiteral("Tonal"), "tonal"));
  row2->addWidget(button(QStringLiteral("Abandon"), "danger-outlined"));
  auto* disabled = button(QStringLiteral("Off"), "filled");
  disabled->setEnabled(false);
  row2->addWidget(disabled);
  layout->addLayout(row2);

  auto* chips = new QHBoxLayout;
  // The first pair's type fixes the initializer list's element type, so the later braced pairs
  // convert to it.
  for (const auto& [text, checked] :
       {std::pair{QStringLiteral("#work"), true}, {QStringLiteral("#home"), false}, {QStringLiteral("#读书"), false}}) {
    auto* chip = button(text, "chip");
    chip->setCheckable(true);
    chip->setChecked(checked);
    chips->addWidget(chip);
  }
  chips->addStretch();
  layout->addLayout(chips);

  auto* input = new QLineEdit;
  input->setObjectName(QStringLiteral("sampleInput"));
  input->setPlaceholderText(QStringLiteral("Add a potato… #tag"));
  layout->addWidget(input);
  // The error property marks the field as invalid; its text is not a valid time of day.
  auto* bad = new QLineEdit(QStringLiteral("25:99"));
  bad->setProperty("error", true);
  auto* combo = new QComboBox;
  combo->addItems({QStringLiteral("Every day"), QStringLiteral("Weekdays")});
  auto* inputs = new QHBoxLayout;
  inputs->addWidget(bad);
  inputs->addWidget(combo);
  layout->addLayout(inputs);

  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  layout->addWidget(line);
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setValue(40);
  layout->addWidget(slider);
  auto* checks = new QHBoxLayout;
  auto* check = new QCheckBox(QStringLiteral("Lock"));
  check->setChecked(true);
  checks->addWidget(check);
  checks->addWidget(new QCheckBox(QStringLiteral("Sound")));
  auto* toggle = new QCheckBox(QStringLiteral("Dark"));
  toggle->setProperty("variant", QStringLiteral("switch"));
  toggle->setChecked(true);
  checks->addWidget(toggle);
  auto* radio = new QRadioButton(QStringLiteral("25 min"));
  radio->setChecked(true);
  checks->addWidget(radio);
  layout->addLayout(checks);
  auto* list = new QListWidget;
  list->addItems(
      {QStringLiteral("Buy groceries 买菜"), QStringLiteral("Call mum"), QStringLiteral("Water the plants 🌱")});
  list->setCurrentRow(1);
  // Caps the list so the rows below stay within the 700 px window.
  list->setMaximumHeight(110);
  layout->addWidget(list);
  layout->addStretch();
  return window;
}

// Content for the sheet picture has no finish connection, so the sheet is closed with dismiss().
QWidget* sheetContent() {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 4, 20, 20);
  layout->setSpacing(12);
  layout->addWidget(label(QStringLiteral("Which potatoes was this tomato for?"), TextStyle::TitleLarge));
  layout->addWidget(label(QStringLiteral("Pick up to three."), TextStyle::BodySmall));
  auto* input = new QLineEdit;
  input->setPlaceholderText(QStringLiteral("Search"));
  layout->addWidget(input);
  layout->addWidget(new QCheckBox(QStringLiteral("Write the quarterly report")));
  layout->addWidget(new QCheckBox(QStringLiteral("Call mum")));
  auto* done = button(QStringLiteral("Done"), "filled");
  layout->addWidget(done);
  return content;
}

TEST(Screens, SampleWindowSheetDialogAndSnackBar) {
  // The controller takes ownership of the scheme through the unique_ptr.
  ThemeController controller(std::make_unique<NoScheme>());
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    controller.setMode(mode, false);
    // A fresh window for each mode, deleted at the end of the iteration after the snack bar
    // declared later.
    std::unique_ptr<QWidget> window(sampleWindow(controller.theme()));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    test::drainEvents();  // item views lay out their rows after the first show
    test::saveScreen(shot(window.get()), QStringLiteral("sample_") + mode);
    // Gives focus somewhere so the sheet has a widget to return focus to when it closes.
    window->findChild<QLineEdit*>(QStringLiteral("sampleInput"))->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() != nullptr; }));

    // Only the accessible name is set; every other option keeps its default.
    auto sheetTask = BottomSheet::show(window.get(), sheetContent(), {.accessibleName = QStringLiteral("Attribute")});
    auto* sheet = window->findChild<BottomSheet*>();
    ASSERT_TRUE(sheet);
    // The picture is taken only after the slide-in has finished, not part-way.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->progress() == 1.0; }));
    test::saveScreen(shot(window.get()), QStringLiteral("sheet_") + mode);
    sheet->dismiss();
    test::await(std::move(sheetTask));
    // Waits until the sheet is deleted before opening the dialog, so it does not appear in the
    // next pictures.
    ASSERT_TRUE(test::waitUntil([&] { return !window->findChild<BottomSheet*>(); }));

    ChoiceDialogSpec spec;
    spec.title = QStringLiteral("Abandon this tomato?");
    spec.text = QStringLiteral("The time spent so far will not count.");
    spec.no = {QStringLiteral("Keep going"), DialogButtonLook::Filled, {}};
    spec.yes = {QStringLiteral("Abandon"), DialogButtonLook::Danger, {}};
    auto dialogTask = confirmDialog(window.get(), spec);
    QDialog* dialog = nullptr;
    // The dialog is top-level, so it is searched among application windows, not the sample
    // window's children.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QStringLiteral("confirmDialog") && w->isVisible()) dialog = static_cast<QDialog*>(w);
    }
    ASSERT_TRUE(dialog);
    {
      // The window dimmed, with the dialog where the window manager would centre it.
      QImage composed = shot(window.get());
      QPainter p(&composed);
      // The top-level dialog does not appear in the window's render, so the dim layer (black at
      // alpha 90) and the dialog are painted on by hand.
      p.fillRect(QRect(QPoint(0, 0), window->size()), QColor(0, 0, 0, 90));
      const QImage d = shot(dialog);
      // Centred in logical coordinates: for a 360 px window and a 280 px dialog, x = (360 - 280) /
      // 2 = 40.
      p.drawImage(QPoint((window->width() - dialog->width()) / 2, (window->height() - dialog->height()) / 2), d);
      p.end();
      test::saveScreen(composed, QStringLiteral("dialog_") + mode);
    }
    // Rejecting counts as a cancel, so the task resolves false.
    dialog->reject();
    EXPECT_FALSE(test::await(std::move(dialogTask)));

    // Declared after the window, so it is destroyed first, while its parent still exists.
    SnackBarHost snack(window.get());
    snack.show(QStringLiteral("Potato deleted"), SnackAction{QStringLiteral("Undo"), [] {}});
    ASSERT_TRUE(test::waitUntil([&] { return snack.isVisible(); }));
    // The snack bar's fade effect is disabled once the fade-in ends, which is the point to take
    // the picture.
    ASSERT_TRUE(test::waitUntil([&] { return !snack.graphicsEffect()->isEnabled(); })) << "faded in";
    test::saveScreen(shot(window.get()), QStringLiteral("snack_") + mode);
  }
  // Clears the application-wide style sheet so later tests in the same process do not start
  // themed.
  qApp->setStyleSheet(QString());
}

TEST(Screens, IconsOnBothBackgrounds) {
  const int cell = 112;
  // Four 112 px cells across and two rows, doubled in pixels for a ratio of 2.
  QImage sheet(QSize(4 * cell, 2 * cell) * 2, QImage::Format_ARGB32_Premultiplied);
  sheet.setDevicePixelRatio(2);
  QPainter p(&sheet);
  const PaintedIcon icons[] = {PaintedIcon::Potato, PaintedIcon::Tomato, PaintedIcon::Basket, PaintedIcon::Cup};
  for (int row = 0; row < 2; ++row) {
    // Row 0 is painted on the light theme's background, row 1 on the dark one.
    const AppTheme theme = buildAppTheme(row == 0 ? Brightness::Light : Brightness::Dark);
    p.fillRect(QRect(0, row * cell, 4 * cell, cell), theme.background);
    for (int i = 0; i < 4; ++i) {
      // A 96 px icon inset 8 px fills its 112 px cell evenly: 8 + 96 + 8 = 112.
      paintIcon(p, icons[i], QRectF(i * cell + 8, row * cell + 8, 96, 96));
    }
  }
  p.end();
  test::saveScreen(sheet, QStringLiteral("icons"));
  EXPECT_FALSE(sheet.isNull());
}

}  // namespace
}  // namespace qm
