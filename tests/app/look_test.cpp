// The application-wide look and input rules, through the real settings page, shell and dialogs: the
// wheel scrolls the page until a control has the focus, focus rings follow the keyboard only, the
// page's icons follow a theme change, dialogs fill their main button, the sound preview says when it
// cannot play, and the history's date fields open the themed calendar with the language's week.

#include "base/async.h"
#include "core/widgets/focus_rings.h"
#include "data/repositories/settings_repository.h"
#include "features/history/custom_range.h"
#include "features/history/history_dialogs.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_widgets.h"
#include "l10n/app_localizations.h"
#include "settings_page_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace qm {
namespace {

using test::await;
using test::drainEvents;

// One notch of a mouse wheel over the middle of `w` (negative: towards the user, the page moves down),
// delivered as the platform delivers it: spontaneous, so the application hands it on to the parents of
// a widget that ignores it.
void wheel(QWidget* w, int delta) {
  const QPointF at = QRectF(w->rect()).center();
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  // As QTest delivers its mouse events: sendEvent() would mark it as sent by the program.
  QSpontaneKeyEvent::setSpontaneous(&e);
  qApp->notify(w, &e);
}

// The colour of the most opaque pixel of an icon.
QColor inkOf(const QIcon& icon) {
  const QImage image = icon.pixmap(QSize(22, 22)).toImage();
  QColor best(Qt::transparent);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() > best.alpha()) best = image.pixelColor(x, y);
  return best;
}

class LookTest : public test::SettingsPageFixture {
 protected:
  void SetUp() override {
    SettingsPageFixture::SetUp();
    // Focus rings and the wheel depend on which window is active.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
  }
};

TEST_F(LookTest, TheWheelScrollsThePageUntilAControlHasTheFocus) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    a.dateOnlyReminderHour = 9;
    a.longBreakDuration = 15;
    return a;
  });
  open();
  for (CollapsibleGroup* g : page->findChildren<CollapsibleGroup*>()) g->setOpen(true, false);
  drainEvents();
  auto* scroll = find<QScrollArea>("settingsScroll");
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the page must be taller than the window";
  auto* hour = find<QComboBox>("dateOnlyHourCombo");
  auto* longBreak = find<QSlider>("longBreakDurationSlider");

  struct Case {
    QWidget* control;
    std::function<int()> shown;
    std::function<int()> saved;
  };
  const Case cases[] = {
      {hour, [&] { return hour->currentIndex(); }, [&] { return stored().dateOnlyReminderHour; }},
      {longBreak, [&] { return longBreak->value(); }, [&] { return stored().longBreakDuration; }},
      {find<QComboBox>("themeCombo"), [&] { return find<QComboBox>("themeCombo")->currentIndex(); },
       [&] { return int(stored().themeMode); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    scroll->ensureWidgetVisible(c.control);
    drainEvents();
    const int shown = c.shown();
    const int saved = c.saved();
    const int position = bar->value();
    const bool down = position < bar->maximum();
    wheel(c.control, down ? -120 : 120);
    drainEvents();
    EXPECT_TRUE(down ? bar->value() > position : bar->value() < position) << "the page scrolls";
    EXPECT_EQ(c.shown(), shown);
    EXPECT_EQ(c.saved(), saved);
  }

  // A control with the focus takes the wheel.
  scroll->ensureWidgetVisible(hour);
  hour->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(hour->hasFocus());
  const int position = bar->value();
  wheel(hour, -120);
  QM_WAIT_EQ(stored().dateOnlyReminderHour, 12);
  EXPECT_EQ(bar->value(), position);
}

// Settings → Export… → Cancel with the mouse, then a click on a group header: no ring. A key press
// shows the ring of the focused item; a later click anywhere takes it away.
TEST_F(LookTest, FocusRingsFollowTheKeyboardOnly) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    return a;
  });
  MainShell& s = showShell();
  s.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  auto* gear = s.findChild<QToolButton*>("settingsButton");
  QTest::mouseClick(gear, Qt::LeftButton);
  QM_WAIT_TRUE(s.settingsScreen() && s.settingsScreen()->isVisible());
  SettingsScreen* shown = s.settingsScreen();
  shown->group(QStringLiteral("groupData"))->setOpen(true, false);
  drainEvents();
  auto* exportButton = shown->findChild<QPushButton*>("exportButton");
  ASSERT_TRUE(exportButton);
  shown->findChild<QScrollArea*>("settingsScroll")->ensureWidgetVisible(exportButton);
  QTest::mouseClick(exportButton, Qt::LeftButton);
  QM_WAIT_TRUE(openDialog("exportFormatDialog"));
  QTest::mouseClick(openDialog("exportFormatDialog")->findChild<QPushButton*>("exportFormatCancel"), Qt::LeftButton);
  QM_WAIT_TRUE(!openDialog("exportFormatDialog"));
  drainEvents();
  EXPECT_FALSE(showsFocusRing(QApplication::focusWidget()));
  auto* header = shown->findChild<QWidget*>("groupInterfaceHeader");
  ASSERT_TRUE(header);
  QTest::mouseClick(header, Qt::LeftButton);
  drainEvents();
  EXPECT_FALSE(showsFocusRing(header));
  EXPECT_FALSE(showsFocusRing(QApplication::focusWidget()));

  // A key press shows the ring of the focused tab; a click anywhere takes it away.
  QPointer<SettingsScreen> closing(shown);
  shown->closePage();
  QM_WAIT_TRUE(!closing || !closing->isVisible());
  s.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  auto* todo = s.findChild<QWidget*>("tabTasks");
  todo->setFocus(Qt::TabFocusReason);
  QTest::keyClick(todo, Qt::Key_Shift);  // a modifier alone changes nothing
  QTest::keyClick(todo, Qt::Key_Escape);
  EXPECT_TRUE(showsFocusRing(todo)) << "the keyboard was the last input";
  auto* bar = s.findChild<QWidget*>("bottomBar");
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(2, 2));
    drainEvents();
    EXPECT_FALSE(showsFocusRing(todo)) << "click " << i;
  }
}

TEST_F(LookTest, TheCloseButtonFollowsAThemeChange) {
  open();
  auto* close = find<QToolButton>("settingsCloseButton");
  EXPECT_EQ(inkOf(close->icon()).rgb(), theme->theme().ink.rgb());
  theme->setMode(QStringLiteral("dark"), false);
  drainEvents();
  EXPECT_EQ(inkOf(close->icon()).rgb(), theme->theme().ink.rgb());
  theme->setMode(QStringLiteral("light"), false);
}

TEST_F(LookTest, APreviewWithoutAnAudioDeviceSaysSo) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    return a;
  });
  open();
  page->group(QStringLiteral("groupTimer"))->setOpen(true, false);
  fakeAudio.noOutput = true;
  find<QToolButton>("workBellPreview")->click();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices.first(), registry->stringsProvider()->previewUnavailable());
  fakeAudio.noOutput = false;
  find<QToolButton>("workBellPreview")->click();
  EXPECT_EQ(notices.size(), 1) << "a preview that plays shows the stop button instead";
  EXPECT_EQ(find<QToolButton>("workBellPreview")->toolTip(), "Stop");
}

// The message and custom-days dialogs fill their OK button, as every other dialog does.
TEST_F(LookTest, FormDialogsFillTheirMainButton) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    return a;
  });
  open();
  page->group(QStringLiteral("groupDeadline"))->setOpen(true, false);
  page->group(QStringLiteral("groupTimer"))->setOpen(true, false);
  struct Case {
    std::function<void()> opens;
    const char* dialog;
    const char* ok;
  };
  const Case cases[] = {
      {[&] {
         auto* days = find<QComboBox>("timedDaysCombo");
         const int i = days->findData(QStringLiteral("-2"));
         days->setCurrentIndex(i);
         Q_EMIT days->activated(i);
       },
       "customDaysDialog", "customDaysOk"},
      {[&] { Q_EMIT find<ActionRow>("workMessageRow")->activated(); }, "messageDialog", "messageOk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    c.opens();
    QM_WAIT_TRUE(openDialog(c.dialog));
    QWidget* d = openDialog(c.dialog);
    auto* ok = d->findChild<QPushButton*>(QLatin1String(c.ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->property("variant").toString(), "filled");
    d->findChild<QPushButton*>(QString::fromLatin1(c.ok).replace("Ok", "Cancel"))->click();
    QM_WAIT_TRUE(!openDialog(c.dialog));
  }
}

TEST_F(LookTest, TabLeavesTheNoteFieldForItsButtons) {
  std::optional<QString> saved;
  bool done = false;
  auto run = [](QWidget* parent, std::shared_ptr<const AppLocalizations> s, std::optional<QString>* out,
                bool* finished) -> QCoro::Task<> {
    *out = co_await history::editNoteDialog(parent, s, QStringLiteral("draft"));
    *finished = true;
  };
  detach(run(host.get(), registry->stringsProvider(), &saved, &done));
  QM_WAIT_TRUE(openDialog("editNoteDialog"));
  QWidget* d = openDialog("editNoteDialog");
  auto* field = d->findChild<QPlainTextEdit*>("editNoteField");
  auto* save = d->findChild<QPushButton*>("editNoteSave");
  QM_WAIT_TRUE(field->hasFocus());
  for (int i = 0; i < 3 && !save->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(save->hasFocus()) << "focus is on " << QApplication::focusWidget()->objectName().toStdString();
  EXPECT_EQ(field->toPlainText(), "draft") << "Tab typed nothing";
  QTest::keyClick(save, Qt::Key_Space);
  QM_WAIT_TRUE(done);
  EXPECT_EQ(saved.value_or("-"), "draft");
}

// The custom range's date fields open the schedule sheet's calendar: days after today cannot be
// picked, the week starts as the language has it, the arrows are painted, and the days stand on the
// theme's base colour (never black in the light theme).
TEST_F(LookTest, TheCustomRangeCalendarHasTheThemesLookAndTheLanguagesWeek) {
  const QDate today(2026, 3, 7);
  struct Case {
    const char* language;
    const char* mode;
    Qt::DayOfWeek weekStart;
  };
  const Case cases[] = {{"en", "light", Qt::Sunday}, {"zh", "light", Qt::Monday}, {"en", "dark", Qt::Sunday}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.mode);
    theme->setMode(QString::fromLatin1(c.mode), false);
    bool done = false;
    auto run = [](QWidget* parent, std::shared_ptr<const AppLocalizations> s, QDate today,
                  bool* finished) -> QCoro::Task<> {
      co_await history::pickCustomRangeDialog(parent, history::CustomGrain::Day, s, today);
      *finished = true;
    };
    detach(run(host.get(), appStringsFor(QString::fromLatin1(c.language)), today, &done));
    QM_WAIT_TRUE(openDialog("customDayRangeDialog"));
    QWidget* d = openDialog("customDayRangeDialog");
    auto* from = d->findChild<QDateEdit*>("customRangeFrom");
    ASSERT_TRUE(from);
    QCalendarWidget* calendar = from->calendarWidget();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->firstDayOfWeek(), c.weekStart);
    EXPECT_EQ(calendar->maximumDate(), today);
    for (const char* arrow : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
      auto* button = calendar->findChild<QToolButton*>(QLatin1String(arrow));
      ASSERT_TRUE(button);
      EXPECT_FALSE(button->icon().isNull()) << arrow;
    }
    calendar->resize(320, 280);
    const QImage image = calendar->grab().toImage();
    auto* view = calendar->findChild<QAbstractItemView*>();
    ASSERT_TRUE(view);
    // The grid's cells stand on the base colour: it is the colour most of the grid shows.
    const QRect grid(view->mapTo(calendar, QPoint(0, view->height() / 7)), view->size() - QSize(0, view->height() / 7));
    QHash<QRgb, int> counts;
    for (int y = grid.top(); y < grid.bottom(); y += 2)
      for (int x = grid.left(); x < grid.right(); x += 2) ++counts[image.pixelColor(x, y).rgb()];
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > counts.value(most)) most = it.key();
    EXPECT_EQ(QColor(most).name(), theme->theme().palette.color(QPalette::Base).name());
    d->findChild<QPushButton*>("customRangeCancel")->click();
    QM_WAIT_TRUE(done);
  }
  theme->setMode(QStringLiteral("light"), false);
}

}  // namespace
}  // namespace qm
