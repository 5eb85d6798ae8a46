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
