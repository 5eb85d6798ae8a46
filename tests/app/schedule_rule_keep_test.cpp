// What the schedule sheet returns for a rule it opened on: the detail of a kind it does not edit is
// kept, and an end date before the rule's first date cannot be confirmed.

#include "features/tasks/schedule_logic.h"
#include "features/tasks/schedule_sheet.h"
#include "l10n/app_localizations.h"
#include "task_edit_fixture.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qm {
namespace {

using schedule::ScheduleInput;

ScheduleInput opened(const char* type, std::optional<RepeatConfig> config) {
  ScheduleInput in;
  in.repeatType = QString::fromLatin1(type);
  in.repeatConfig = std::move(config);
  return in;
}

// A yearly lunar rule keeps its lunar month and day when the sheet is confirmed without changes; a
// kind the sheet edits (weekly, monthly) is rebuilt from the chosen days, and a change of kind drops
// the old detail.
TEST(ScheduleRuleDetail, KindsTheSheetDoesNotEditKeepTheirDetail) {
  const RepeatConfig lunar{std::nullopt, 8, 15};
  const RepeatConfig mondays{QList<int>{1}, std::nullopt, std::nullopt};
  struct Case {
    const char* name;
    ScheduleInput in;
    const char* switchTo;  // a chip tapped before confirming, or null
    std::optional<RepeatConfig> expected;
  };
  const Case cases[] = {
      {"lunar, unchanged", opened("yearly_lunar", lunar), nullptr, lunar},
      {"yearly with a detail, unchanged", opened("yearly", lunar), nullptr, lunar},
      {"lunar switched to daily", opened("yearly_lunar", lunar), "daily", std::nullopt},
      {"weekly, unchanged", opened("weekly", mondays), nullptr, mondays},
      {"daily without a detail", opened("daily", std::nullopt), nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = schedule::initialState(c.in, QDate(2025, 6, 18));
    if (c.switchTo) schedule::chooseRepeatType(s, QString::fromLatin1(c.switchTo));
    EXPECT_EQ(schedule::buildResult(s).repeatConfig, c.expected);
  }
}

class ScheduleEndDateTest : public test::EditorFixture {};

// Weekly on Monday seen on Wednesday 18 June 2025 starts on the 23rd: an end on the 18th is refused
// with a line saying why (in both languages); the first date itself is a fine end.
TEST_F(ScheduleEndDateTest, AnEndBeforeTheFirstDateCannotBeConfirmed) {
  const QDate today(2025, 6, 18);
  auto s = schedule::initialState(opened("weekly", RepeatConfig{QList<int>{1}, std::nullopt, std::nullopt}), today);
  s.endMode = schedule::EndMode::untilDate;
  for (const auto& [end, fine] : {std::pair{QDate(2025, 6, 18), false}, std::pair{QDate(2025, 6, 22), false},
                                  std::pair{QDate(2025, 6, 23), true}}) {
    SCOPED_TRACE(end.toString(Qt::ISODate).toStdString());
    s.endDate = end;
    EXPECT_EQ(schedule::endsBeforeFirstDate(s), !fine);
    EXPECT_EQ(schedule::canConfirm(s), fine);
  }

  ScheduleInput in = opened("weekly", RepeatConfig{QList<int>{1}, std::nullopt, std::nullopt});
  in.repeatEndDate = QDateTime(today, QTime(0, 0), Qt::UTC);
  for (const char* lang : {"en", "zh"}) {
    SCOPED_TRACE(lang);
    ScheduleSheet sheet(in, appStringsFor(QString::fromLatin1(lang)), today);
    auto* line = sheet.findChild<QLabel*>("endDateError");
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), QString::fromUtf8(std::string(lang) == "zh" ? "结束日期早于第一次的日期"
                                                                        : "The end date is before the first date"));
    EXPECT_FALSE(sheet.findChild<QPushButton*>("scheduleConfirm")->isEnabled());
    sheet.findChild<QAbstractButton*>("endNever")->click();
    EXPECT_TRUE(line->isHidden());
    EXPECT_TRUE(sheet.findChild<QPushButton*>("scheduleConfirm")->isEnabled());
  }
}

}  // namespace
}  // namespace qm
