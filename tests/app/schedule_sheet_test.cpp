// The schedule sheet: where it starts, the first deadline of each rule (in calendar days, across a
// daylight-saving change too), when it can be confirmed, what it returns, and its picker ranges.

#include "features/tasks/schedule_sheet.h"
#include "base/async.h"
#include "features/tasks/schedule_logic.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"
#include "support/env.h"
#include "task_edit_fixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace qm {
namespace {

using schedule::ScheduleInput;

ScheduleInput rule(const char* type, QList<int> days = {}, bool allDay = true) {
  ScheduleInput in;
  in.repeatType = QString::fromLatin1(type);
  if (!days.isEmpty()) in.repeatConfig = RepeatConfig{days, std::nullopt, std::nullopt};
  if (!allDay) {
    in.deadline = QDateTime(QDate(2000, 1, 1), QTime(9, 0), Qt::LocalTime);  // only its time counts here
  }
  return in;
}

// The first deadline of a rule seen on `today`, for a sheet opened without a deadline.
QDateTime firstDeadline(const char* type, QList<int> days, QDate today) {
  const auto s = schedule::initialState(rule(type, days), today);
  return schedule::buildResult(s).deadline;
}

TEST(ScheduleRules, FirstDeadlineOfEachRule) {
  struct Case {
    const char* type;
    QList<int> days;
    QDate today;
    QDate expected;
  };
  const Case cases[] = {
      {"weekly", {1}, {2025, 6, 18}, {2025, 6, 23}},        // a Wednesday: the Monday five days later
      {"weekly", {1}, {2025, 6, 16}, {2025, 6, 16}},        // a Monday: today
      {"monthly", {31}, {2025, 4, 15}, {2025, 5, 31}},      // April has no 31st
      {"monthly", {30, 31}, {2025, 2, 15}, {2025, 3, 30}},  // February has neither
      {"monthly", {10}, {2025, 6, 20}, {2025, 7, 10}},      // the 10th seen on the 20th
      {"daily", {}, {2025, 6, 18}, {2025, 6, 18}},         {"yearly_lunar", {}, {2025, 6, 18}, {2025, 6, 18}},
  };
  for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Shanghai"}) {
    test::ScopedTimeZone tz(zone);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.type + " " + c.today.toString(Qt::ISODate).toStdString());
      // All day: UTC midnight of the date.
      EXPECT_EQ(firstDeadline(c.type, c.days, c.today), QDateTime(c.expected, QTime(0, 0), Qt::UTC));
    }
  }
}

// Weekly on Monday seen on Wednesday 5 March 2025: Los Angeles changes its clocks on Sunday the 9th.
// Stepping 24-hour spans from local midnight lands at 01:00 (or 23:00 the day before); calendar days
// keep 10 March, at 09:00 or as that date all day.
TEST(ScheduleRules, WeeklyAcrossADaylightSavingChange) {
  test::ScopedTimeZone tz("America/Los_Angeles");
  auto timed = schedule::initialState(rule("weekly", {1}, false), QDate(2025, 3, 5));
  timed.ruleFrom = QDate(2025, 3, 5);
  EXPECT_EQ(schedule::buildResult(timed).deadline, QDateTime(QDate(2025, 3, 10), QTime(9, 0), Qt::LocalTime));
  EXPECT_EQ(firstDeadline("weekly", {1}, QDate(2025, 3, 5)), QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::UTC));
  test::ScopedTimeZone tz2("Europe/Berlin");  // 30 March 2025, the other way round
  EXPECT_EQ(firstDeadline("weekly", {1}, QDate(2025, 3, 26)), QDateTime(QDate(2025, 3, 31), QTime(0, 0), Qt::UTC));
}

// An occurrence dated tomorrow (the series runs ahead) keeps its date when its rule is opened again.
TEST(ScheduleRules, ReschedulingCountsFromTheExistingDeadline) {
  ScheduleInput in = rule("daily");
  in.deadline = QDateTime(QDate(2025, 6, 19), QTime(0, 0), Qt::UTC);
  in.deadlineIsDateOnly = true;
  const auto s = schedule::initialState(in, QDate(2025, 6, 18));
  EXPECT_EQ(schedule::buildResult(s).deadline, QDateTime(QDate(2025, 6, 19), QTime(0, 0), Qt::UTC));
}

TEST(ScheduleRules, EndConditionsAndConfirm) {
  auto s = schedule::initialState(rule("daily"), QDate(2025, 6, 18));
  EXPECT_EQ(s.endMode, schedule::EndMode::never);
  auto never = schedule::buildResult(s);
  EXPECT_FALSE(never.repeatCount);
  EXPECT_FALSE(never.repeatEndDate);

  s.endMode = schedule::EndMode::count;
  schedule::setEndCountText(s, "4");
  schedule::setEndCountText(s, "");  // an emptied field keeps the count
  EXPECT_EQ(s.endCount, 4);
  EXPECT_TRUE(schedule::canConfirm(s));
  EXPECT_EQ(schedule::buildResult(s).repeatCount, 4);
  schedule::setEndCountText(s, " 0 ");
  EXPECT_FALSE(schedule::canConfirm(s));

  s.endMode = schedule::EndMode::untilDate;
  s.endDate = QDate(2025, 7, 1);
  const auto until = schedule::buildResult(s);
  EXPECT_FALSE(until.repeatCount);
  EXPECT_EQ(until.repeatEndDate, QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::UTC));

  schedule::chooseRepeatType(s, "weekly");
  EXPECT_FALSE(schedule::canConfirm(s));  // weekly without a day
}

TEST(ScheduleRules, StartingState) {
  const auto none = schedule::initialState({}, QDate(2025, 6, 18));
  EXPECT_EQ(none.mode, schedule::Mode::oneOff);
  EXPECT_EQ(none.oneOffDate, QDate(2025, 6, 18));
  EXPECT_TRUE(none.allDay);
  EXPECT_EQ(none.time, QTime(9, 0));

  // A subtask never repeats, whatever it stores.
  ScheduleInput sub = rule("weekly", {1});
  sub.isSubtask = true;
  const auto s = schedule::initialState(sub, QDate(2025, 6, 18));
  EXPECT_EQ(s.mode, schedule::Mode::oneOff);
  EXPECT_FALSE(schedule::buildResult(s).repeatType);

  // A type without a chip is returned as it is.
  const auto lunar = schedule::buildResult(schedule::initialState(rule("yearly_lunar"), QDate(2025, 6, 18)));
  EXPECT_EQ(lunar.repeatType, QString("yearly_lunar"));

  // A deadline from last week: the calendar opens on it and offers it.
  ScheduleInput late;
  late.deadline = QDateTime(QDate(2025, 6, 10), QTime(0, 0), Qt::UTC);
  late.deadlineIsDateOnly = true;
  EXPECT_EQ(schedule::initialState(late, QDate(2025, 6, 18)).firstSelectable, QDate(2025, 6, 10));
  EXPECT_EQ(none.firstSelectable, QDate(2025, 6, 17));
}

class ScheduleSheetTest : public test::EditorFixture {};

TEST_F(ScheduleSheetTest, ChipsAndModes) {
  ScheduleSheet sheet(rule("weekly", {1, 5}), registry->stringsProvider(), QDate(2025, 6, 18));
  auto* monday = sheet.findChild<QPushButton*>("weekdayChip_1");
  ASSERT_TRUE(monday);
  EXPECT_TRUE(monday->isChecked());
  sheet.findChild<QPushButton*>("repeatChip_monthly")->click();
  sheet.findChild<QPushButton*>("repeatChip_weekly")->click();
  EXPECT_TRUE(sheet.state().days.isEmpty());
  EXPECT_FALSE(sheet.findChild<QPushButton*>("scheduleConfirm")->isEnabled());
  sheet.findChild<QPushButton*>("weekdayChip_3")->click();
  EXPECT_EQ(sheet.state().days, QList<int>{3});
  sheet.findChild<QPushButton*>("repeatChip_weekly")->click();  // the selected chip clears too
  EXPECT_TRUE(sheet.state().days.isEmpty());

  auto* field = sheet.findChild<QLineEdit*>("endCountField");
  field->setText("0");
  EXPECT_TRUE(sheet.findChild<QRadioButton*>("endCount")->isChecked());
  sheet.findChild<QPushButton*>("scheduleModeOneOff")->click();
  EXPECT_TRUE(sheet.findChild<QPushButton*>("scheduleConfirm")->isEnabled());

  ScheduleInput late;
  late.deadline = QDateTime(QDate(2025, 6, 10), QTime(0, 0), Qt::UTC);
  late.deadlineIsDateOnly = true;
  ScheduleSheet lateSheet(late, registry->stringsProvider(), QDate(2025, 6, 18));
  auto* calendar = lateSheet.findChild<QCalendarWidget*>("scheduleCalendar");
  EXPECT_EQ(calendar->selectedDate(), QDate(2025, 6, 10));
  EXPECT_EQ(calendar->minimumDate(), QDate(2025, 6, 10));
}

TEST_F(ScheduleSheetTest, ShowReturnsTheResultOrNothing) {
  showWindow();
  std::optional<std::optional<schedule::ScheduleResult>> got;
  auto run = [&]() -> QCoro::Task<> {
    got = co_await ScheduleSheet::show(&window, rule("daily"), registry->stringsProvider(), QDate(2025, 6, 18));
  };
  detach(run());
  ASSERT_TRUE(openSheet());
  window.findChild<QPushButton*>("scheduleConfirm")->click();
  ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->repeatType, QString("daily"));

  got.reset();
  detach(run());
  ASSERT_TRUE(openSheet());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
  EXPECT_FALSE(got->has_value());
}

// The time row shows the time of day in the clock the user chose (the 12-hour setting).
TEST_F(ScheduleSheetTest, TheTimeRowFollowsTheClockSetting) {
  const TimeOfDayFormat before = currentTimeOfDayFormat();
  const std::pair<TimeOfDayFormat, const char*> cases[] = {{{false, QStringLiteral("en")}, "09:00"},
                                                           {{true, QStringLiteral("en")}, "9:00 AM"},
                                                           {{true, QStringLiteral("zh")}, "上午 9:00"}};
  for (const auto& [format, shown] : cases) {
    setLanguage(format.language == QLatin1String("zh") ? "zh" : "en");
    setCurrentTimeOfDayFormat(format);
    ScheduleSheet sheet(rule("daily", {}, false), registry->stringsProvider(), QDate(2025, 6, 18));
    auto* button = sheet.findChild<QPushButton*>("scheduleTimeButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QString::fromUtf8(shown));
  }
  setCurrentTimeOfDayFormat(before);
}

// The time row and the picker it opens read the same clock (here English on the 12-hour clock, Chinese on
// the 24-hour one). The picker is a sheet over
// the schedule sheet (no dialog), taking the arrow keys and the wheel; Enter writes the time back.
TEST_F(ScheduleSheetTest, TheTimePickerReadsAsTheRowAndTakesKeysAndTheWheel) {
  showWindow();
  const TimeOfDayFormat before = currentTimeOfDayFormat();
  struct Case {
    const char* language;
    bool twelveHour;
    const char* shown;
    const char* picked;
  };
  for (const Case& c : {Case{"en", true, "6:00 PM", "7:01 PM"}, Case{"zh", false, "18:00", "19:01"}}) {
    SCOPED_TRACE(c.language);
    setLanguage(c.language);
    setCurrentTimeOfDayFormat(TimeOfDayFormat{c.twelveHour, QString::fromLatin1(c.language)});
    ScheduleInput in;
    in.deadline = QDateTime(QDate(2025, 6, 20), QTime(18, 0), Qt::LocalTime);
    std::optional<std::optional<schedule::ScheduleResult>> got;
    auto run = [&]() -> QCoro::Task<> {
      got = co_await ScheduleSheet::show(&window, in, registry->stringsProvider(), QDate(2025, 6, 18));
    };
    detach(run());
    ASSERT_TRUE(openSheet());
    auto* row = window.findChild<QPushButton*>("scheduleTimeButton");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), c.shown);
    row->click();
    QTimeEdit* edit = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
      edit = window.findChild<QTimeEdit*>("timePickerEdit");
      BottomSheet* picker = edit ? BottomSheet::of(edit) : nullptr;
      return picker && picker->progress() >= 1.0;
    }));
    EXPECT_EQ(edit->text(), c.shown);
    EXPECT_TRUE(window.findChild<QLabel*>("pickerTitle")->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<QDialog*>(w) && w->isVisible());
    edit->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(edit, Qt::Key_Up);
    edit->setCurrentSection(QDateTimeEdit::MinuteSection);
    QWheelEvent wheel(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit, &wheel);
    EXPECT_EQ(edit->time(), QTime(19, 1));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !window.findChild<QTimeEdit*>("timePickerEdit"); }));
    EXPECT_EQ(row->text(), c.picked);
    window.findChild<QPushButton*>("scheduleConfirm")->click();
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->deadline, QDateTime(QDate(2025, 6, 20), QTime(19, 1), Qt::LocalTime));
    ASSERT_TRUE(noSheetOpen());
  }
  setCurrentTimeOfDayFormat(before);
}

}  // namespace
}  // namespace qm
