/*
 * Exercises BottomSheet inside a real, shown window. Each test opens a sheet with
 * BottomSheet::show, which returns a task, and finds the sheet as a child named bottomSheet. It
 * then usually waits for progress() to reach 1.0 and ends the sheet by finishing the content,
 * Escape, a backdrop click, dismiss() or destroying the window, then awaits the task. The fixture
 * keeps a focused line edit so the tests can see focus move into the sheet and come back. finish
 * supplies the result (42 or a string); Escape, the backdrop and a destroyed window resolve to an
 * invalid value.
 */
#include "core/widgets/bottom_sheet.h"

#include "support/await.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

// A window with a focused field, as a screen would be when it opens a sheet.
struct SheetFixture : ::testing::Test {
  // Held by unique_ptr so a test can reset it and destroy the window while a sheet is still
  // awaited.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // Parented to the window, so it is deleted with it; member order makes window exist before this
  // initializer runs.
  QLineEdit* field = new QLineEdit(window.get());

  void SetUp() override {
    window->resize(360, 700);
    window->show();
    // Focus arrives through window-system events, so exposure and activation are awaited first and
    // hasFocus is then polled instead of assumed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
  }

  // Content with an input and a "done" button that finishes the sheet with 42.
  static QWidget* content(int minHeight = 0) {
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    auto* input = new QLineEdit;
    input->setObjectName(QStringLiteral("sheetInput"));
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("sheetDone"));
    // The content widget is the lambda's context, so the connection goes when the content is
    // deleted; finish is given the content widget, not the sheet.
    QObject::connect(done, &QPushButton::clicked, w, [w] { BottomSheet::finish(w, 42); });
    layout->addWidget(input);
    layout->addWidget(done);
    // Zero keeps the content's own hinted height; the tall case passes 5000 to push past the
    // sheet's height cap.
    if (minHeight) w->setMinimumHeight(minHeight);
    return w;
  }

  BottomSheet* openSheet() {
    // Recursive search by object name; a null result records a non-fatal failure, so callers still
    // ASSERT on it.
    auto* sheet = window->findChild<BottomSheet*>(QStringLiteral("bottomSheet"));
    if (!sheet) ADD_FAILURE() << "no bottomSheet in the window";
    return sheet;
  }
};

TEST_F(SheetFixture, ResolvesWithTheContentsResultAndGivesFocusBack) {
  // The sheet already exists when show returns, so openSheet can find it straight away.
  auto task = BottomSheet::show(window.get(), content(), {});
  BottomSheet* sheet = openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->parentWidget(), window.get());
  // Focus has moved into the sheet's first input before the slide-in has finished.
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("sheetInput")) << "focus moved into the sheet";
  // Compared exactly with 1.0, so the animation must end on that value.
  ASSERT_TRUE(test::waitUntil([&] { return sheet->progress() == 1.0; }));
  // The sheet covers the whole window as a backdrop; only panel() slides and is sized to the
  // content.
  EXPECT_EQ(sheet->geometry(), window->rect());
  EXPECT_EQ(sheet->panel()->geometry().bottom(), window->rect().bottom()) << "slid up to the bottom edge";

  // Tab stays inside the sheet.
  for (int i = 0; i < 4; ++i) {
    // Four presses against two focusable children wrap focus at least once, and every stop must
    // stay inside the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(sheet->panel()->isAncestorOf(QApplication::focusWidget()));
  }

  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sheetDone")), Qt::LeftButton);
  EXPECT_EQ(test::await(std::move(task)).toInt(), 42);
  EXPECT_TRUE(field->hasFocus()) << "focus returned";
  // The content is still reachable while the sheet animates out, and finish then returns false
  // instead of replacing 42.
  EXPECT_FALSE(BottomSheet::finish(sheet->content(), 7)) << "a closing sheet takes no second result";
  // The sheet deletes itself after closing; waiting keeps it from outliving the fixture's window.
  ASSERT_TRUE(test::waitUntil([&] { return !window->findChild<BottomSheet*>(); }));
}

TEST_F(SheetFixture, DismissibleSheetsCloseOnEscapeAndBackdrop) {
  {
    auto task = BottomSheet::show(window.get(), content(), {});
    // Escape is sent before the slide-in completes and still dismisses.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(test::await(std::move(task)).isValid());
  }
  // Without this wait, openSheet below could find the first sheet while it is still closing.
  ASSERT_TRUE(test::waitUntil([&] { return !window->findChild<BottomSheet*>(); }));
  {
    auto task = BottomSheet::show(window.get(), content(), {});
    BottomSheet* sheet = openSheet();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->progress() == 1.0; }));
    // (180, 20) is near the top of the 700 px window, far above the short panel, so the click
    // lands on the backdrop.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(180, 20));
    EXPECT_FALSE(test::await(std::move(task)).isValid());
  }
}

TEST_F(SheetFixture, NotDismissibleIgnoresEscapeAndBackdrop) {
  BottomSheetOptions options;
  options.dismissible = false;
  auto task = BottomSheet::show(window.get(), content(), options);
  BottomSheet* sheet = openSheet();
  ASSERT_TRUE(test::waitUntil([&] { return sheet->progress() == 1.0; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(180, 20));
  // dismiss() refuses and reports false when the sheet is not dismissible.
  EXPECT_FALSE(sheet->dismiss());
  // Lets any queued close run, so the checks below would catch it.
  QCoreApplication::processEvents();
  EXPECT_FALSE(sheet->isClosing());
  EXPECT_FALSE(task.isReady());
  QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("sheetDone")), Qt::LeftButton);
  EXPECT_EQ(test::await(std::move(task)).toInt(), 42);
}

TEST_F(SheetFixture, WindowDestroyedWhileAwaitingResolvesInvalid) {
  auto task = BottomSheet::show(window.get(), content(), {});
  ASSERT_TRUE(openSheet());
  // Deleting the window takes the sheet with it; the task must then resolve invalid rather than
  // wait forever.
  window.reset();
  EXPECT_FALSE(test::await(std::move(task)).isValid());
}

TEST_F(SheetFixture, HeightFollowsTheContentUpToNinetyPercentAndTheWindow) {
  auto small = BottomSheet::show(window.get(), content(), {});
  BottomSheet* sheet = openSheet();
  ASSERT_TRUE(test::waitUntil([&] { return sheet->progress() == 1.0; }));
  EXPECT_LT(sheet->panel()->height(), 250);
  sheet->content()->setMinimumHeight(400);
  ASSERT_TRUE(test::waitUntil([&] { return sheet->panel()->height() > 400; }));
  EXPECT_EQ(sheet->panel()->geometry().bottom(), window->rect().bottom());
  sheet->dismiss();
  test::await(std::move(small));
  ASSERT_TRUE(test::waitUntil([&] { return !window->findChild<BottomSheet*>(); }));

  auto tall = BottomSheet::show(window.get(), content(5000), {});
  sheet = openSheet();
  ASSERT_TRUE(test::waitUntil([&] { return sheet->progress() == 1.0; }));
  // 630 is 90% of the 700 px window height.
  EXPECT_EQ(sheet->panel()->height(), 630);
  window->resize(400, 500);
  // After the resize the cap follows the window: 90% of 500 is 450, and the width tracks the new
  // 400.
  ASSERT_TRUE(test::waitUntil([&] { return sheet->panel()->height() == 450; }));
  EXPECT_EQ(sheet->geometry(), window->rect());
  EXPECT_EQ(sheet->panel()->width(), 400);
  EXPECT_EQ(sheet->panel()->geometry().bottom(), window->rect().bottom());
  // The result can be any value, here a string, and comes back unchanged.
  BottomSheet::finish(sheet->content(), QStringLiteral("x"));
  EXPECT_EQ(test::await(std::move(tall)).toString(), QStringLiteral("x"));
}

}  // namespace
}  // namespace qm
