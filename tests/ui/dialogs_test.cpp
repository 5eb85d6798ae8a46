#include "core/widgets/dialogs.h"
#include "core/widgets/completion.h"
#include "core/widgets/mounted.h"

#include "support/await.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm {
namespace {

QDialog* openConfirm() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("confirmDialog") && w->isVisible()) return static_cast<QDialog*>(w);
  }
  return nullptr;
}

TEST(Dialogs, OpenDialogResolvesWithTheResultCode) {
  QWidget window;
  window.show();
  QDialog dialog(&window);
  auto task = openDialog(&dialog);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal) << "open(), not exec()";
  EXPECT_FALSE(task.isReady());
  dialog.done(3);
  EXPECT_EQ(test::await(std::move(task)), 3);
}

TEST(Dialogs, DestroyedDialogResolvesRejected) {
  auto* window = new QWidget;
  window->show();
  auto* dialog = new QDialog(window);
  auto task = openDialog(dialog);
  delete window;
  EXPECT_EQ(test::await(std::move(task)), int(QDialog::Rejected));
}

TEST(Dialogs, ConfirmDialogAnswers) {
  QWidget window;
  window.resize(360, 700);
  window.show();
  struct Case {
    const char* press;
    bool dismissible;
    bool expected;
  };
  for (const Case& c : {Case{"confirmDialogConfirm", true, true}, Case{"confirmDialogCancel", true, false},
                        Case{"escape", true, false}}) {
    SCOPED_TRACE(c.press);
    auto task = confirmDialog(&window, QStringLiteral("Delete?"), QStringLiteral("Gone for good."),
                              QStringLiteral("Cancel"), QStringLiteral("Delete"), true, c.dismissible);
    QDialog* dialog = openConfirm();
    ASSERT_TRUE(dialog);
    if (QString::fromLatin1(c.press) == QStringLiteral("escape")) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(c.press));
      ASSERT_TRUE(button) << c.press;
      QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(test::await(std::move(task)), c.expected);
    ASSERT_TRUE(test::waitUntil([&] { return !openConfirm(); }));
  }

  // Not dismissible: Escape leaves it open.
  auto task = confirmDialog(&window, QStringLiteral("Break over"), {}, QStringLiteral("Later"), QStringLiteral("Start"),
                            false, false);
  QDialog* dialog = openConfirm();
  ASSERT_TRUE(dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(task.isReady());
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirmDialogConfirm")), Qt::LeftButton);
  EXPECT_TRUE(test::await(std::move(task)));
}

// Buttons side by side when they fit; in a narrow window with long labels one above the other, the
// main action first and neither label cut.
TEST(Dialogs, ConfirmButtonsStackWhenTheyDoNotFit) {
  QWidget window;
  window.resize(300, 600);
  window.show();
  struct Case {
    QString cancel, confirm;
    bool stacked;
  };
  for (const Case& c : {Case{"Cancel", "Delete", false}, Case{"Keep growing", "Cancel pomodoro", true}}) {
    SCOPED_TRACE(c.confirm.toStdString());
    auto task = confirmDialog(&window, QStringLiteral("Cancel?"), {}, c.cancel, c.confirm, true, true);
    QDialog* dialog = openConfirm();
    ASSERT_TRUE(dialog);
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("confirmDialogCancel"));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmDialogConfirm"));
    ASSERT_TRUE(test::waitUntil([&] { return confirm->isVisible() && confirm->width() > 0; }));
    if (c.stacked) {
      EXPECT_LT(confirm->y(), cancel->y()) << "the main action on top";
    } else {
      EXPECT_NEAR(confirm->geometry().center().y(), cancel->geometry().center().y(), 1);
      EXPECT_GT(confirm->x(), cancel->x());
    }
    for (QPushButton* b : {cancel, confirm}) {
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      EXPECT_LE(b->geometry().right(), dialog->width()) << b->text().toStdString();
    }
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(test::await(std::move(task)));
    ASSERT_TRUE(test::waitUntil([&] { return !openConfirm(); }));
  }
}

QCoro::Task<bool> aliveAfter(QWidget* w, Completion<int> step) {
  auto alive = mounted(w);
  co_await step;
  co_return static_cast<bool>(alive);
}

TEST(Mounted, GuardFailsOnceTheWidgetIsGone) {
  auto* kept = new QWidget;
  auto* gone = new QWidget;
  Completion<int> a, b;
  auto keptTask = aliveAfter(kept, a);
  auto goneTask = aliveAfter(gone, b);
  delete gone;
  a.fulfil(1);
  b.fulfil(1);
  EXPECT_FALSE(b.fulfil(2)) << "fulfilled once";
  EXPECT_TRUE(test::await(std::move(keptTask)));
  EXPECT_FALSE(test::await(std::move(goneTask)));
  delete kept;
}

}  // namespace
}  // namespace qm
