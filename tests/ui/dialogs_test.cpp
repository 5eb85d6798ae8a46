/*
 * Tests the awaitable dialog helpers and the mounted guard. openDialog shows a dialog
 * window-modally and resolves with its result code, or Rejected when the dialog is destroyed.
 * confirmDialog builds a top-level dialog named confirmDialog from a ChoiceDialogSpec: the confirm
 * button resolves true, and cancel or Escape resolve false. The layout test checks, for several
 * label and look pairs, where the stronger answer sits, which button takes Enter and that a scrim
 * covers the window. mounted(w) yields a guard that reads false once w is deleted; it is checked
 * across a co_await on a Completion.
 */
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

// The confirm dialog is a top-level window, not a child, so it is looked up among top-levels by
// name; the visibility check skips one that has already closed. Returns null when there is none.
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
  // Window modality shows the dialog was opened with open(), which returns at once, rather than
  // exec(), which would block the test.
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal) << "open(), not exec()";
  EXPECT_FALSE(task.isReady());
  // Any integer passed to done() is the value the task resolves with.
  dialog.done(3);
  EXPECT_EQ(test::await(std::move(task)), 3);
}

TEST(Dialogs, DestroyedDialogResolvesRejected) {
  auto* window = new QWidget;
  window->show();
  auto* dialog = new QDialog(window);
  auto task = openDialog(dialog);
  // Deleting the parent deletes the dialog too; the task then resolves Rejected instead of
  // hanging.
  delete window;
  EXPECT_EQ(test::await(std::move(task)), int(QDialog::Rejected));
}

// Defaults give a filled No beside a Danger Yes, and the dialog is dismissible; each button's
// third field is left empty.
ChoiceDialogSpec choice(QString title, QString no, QString yes, DialogButtonLook noLook = DialogButtonLook::Filled,
                        DialogButtonLook yesLook = DialogButtonLook::Danger, bool dismissible = true) {
  ChoiceDialogSpec spec;
  spec.title = std::move(title);
  spec.no = {std::move(no), noLook, {}};
  spec.yes = {std::move(yes), yesLook, {}};
  spec.dismissible = dismissible;
  return spec;
}

TEST(Dialogs, ConfirmDialogAnswers) {
  QWidget window;
  window.resize(360, 700);
  window.show();
  struct Case {
    const char* press;
    bool expected;
  };
  // Three ways to answer; only the confirm button yields true. "escape" is not a button name but
  // selects the key press below.
  for (const Case& c :
       {Case{"confirmDialogConfirm", true}, Case{"confirmDialogCancel", false}, Case{"escape", false}}) {
    SCOPED_TRACE(c.press);
    ChoiceDialogSpec spec = choice(QStringLiteral("Delete?"), QStringLiteral("Cancel"), QStringLiteral("Delete"));
    spec.text = QStringLiteral("Gone for good.");
    auto task = confirmDialog(&window, spec);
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
    // Waits until the old dialog is gone so the next case's openConfirm cannot return it.
    ASSERT_TRUE(test::waitUntil([&] { return !openConfirm(); }));
  }

  // Not dismissible: Escape leaves it open.
  auto task =
      confirmDialog(&window, choice(QStringLiteral("Break over"), QStringLiteral("Later"), QStringLiteral("Start"),
                                    DialogButtonLook::Outlined, DialogButtonLook::Filled, false));
  QDialog* dialog = openConfirm();
  ASSERT_TRUE(dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  // Lets any queued close run before checking that the dialog is still open.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(task.isReady());
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirmDialogConfirm")), Qt::LeftButton);
  EXPECT_TRUE(test::await(std::move(task)));
}

// One layout rule for every dialog: the stronger answer last (or on top when stacked), neither label
// cut; it has the focus and Enter, except that Enter never confirms a destructive answer. The window
// behind is dimmed while the dialog is open.
TEST(Dialogs, OneLayoutRuleWhicheverAnswerIsStronger) {
  QWidget window;
  window.resize(300, 600);
  window.show();
  using L = DialogButtonLook;
  struct Case {
    QString no, yes;
    L noLook, yesLook;
    bool stacked;
    const char* strong;  // the answer placed last / on top
    const char* enter;   // the default button
  };
  // A Danger yes makes cancel the stronger answer, and a Filled yes makes confirm the stronger
  // one. The last row places the destructive confirm last but gives Enter to cancel. Rows marked
  // stacked have labels long enough to be laid out vertically.
  const Case cases[] = {
      {"Cancel", "Delete", L::Filled, L::Danger, false, "confirmDialogCancel", "confirmDialogCancel"},
      {"Back to submit", "Discard tomato", L::Filled, L::Danger, true, "confirmDialogCancel", "confirmDialogCancel"},
      {"Not yet", "Complete all", L::Text, L::Filled, false, "confirmDialogConfirm", "confirmDialogConfirm"},
      {"Rest a bit more", "Start next pomodoro", L::Outlined, L::Filled, true, "confirmDialogConfirm",
       "confirmDialogConfirm"},
      {"Keep", "Cancel", L::Text, L::Danger, false, "confirmDialogConfirm", "confirmDialogCancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yes.toStdString());
    auto task = confirmDialog(&window, choice(QStringLiteral("Sure?"), c.no, c.yes, c.noLook, c.yesLook));
    QDialog* dialog = openConfirm();
    ASSERT_TRUE(dialog);
    auto* strong = dialog->findChild<QPushButton*>(QString::fromLatin1(c.strong));
    // The weak button is whichever of kDialogNoName and kDialogYesName the strong one is not.
    auto* weak = dialog->findChild<QPushButton*>(QString::fromLatin1(c.strong) == QLatin1String(kDialogNoName)
                                                     ? QString::fromLatin1(kDialogYesName)
                                                     : QString::fromLatin1(kDialogNoName));
    ASSERT_TRUE(strong && weak);
    // Geometry is only meaningful once the dialog has been laid out and shown.
    ASSERT_TRUE(test::waitUntil([&] { return strong->isVisible() && strong->width() > 0; }));
    if (c.stacked) {
      EXPECT_LT(strong->y(), weak->y()) << "the stronger answer on top";
    } else {
      // Side by side means the vertical centres agree within 1 px.
      EXPECT_NEAR(strong->geometry().center().y(), weak->geometry().center().y(), 1);
      EXPECT_GT(strong->x(), weak->x()) << "the stronger answer last";
    }
    for (QPushButton* b : {strong, weak}) {
      // No label is cut: each button is at least as wide as its size hint and ends inside the
      // dialog.
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      EXPECT_LE(b->geometry().right(), dialog->width()) << b->text().toStdString();
    }
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QString::fromLatin1(c.enter))->isDefault());
    // The scrim is a child of the window only while the dialog is open.
    EXPECT_TRUE(window.findChild<QWidget*>(QStringLiteral("scrim"))) << "the window behind is dimmed";
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(test::await(std::move(task)));
    ASSERT_TRUE(test::waitUntil([&] { return !openConfirm(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !window.findChild<QWidget*>(QStringLiteral("scrim")); }))
        << "the dimming goes with the dialog";
  }
}

// The guard is taken before the suspension; after resuming, its bool value tells whether w still
// exists.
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
  // Deleted before either Completion is fulfilled, so its coroutine resumes only after the widget
  // is gone.
  delete gone;
  a.fulfil(1);
  b.fulfil(1);
  // A Completion accepts one value; a second fulfil returns false.
  EXPECT_FALSE(b.fulfil(2)) << "fulfilled once";
  EXPECT_TRUE(test::await(std::move(keptTask)));
  EXPECT_FALSE(test::await(std::move(goneTask)));
  // Nothing parents this widget, so the test deletes it.
  delete kept;
}

}  // namespace
}  // namespace qm
