/*
 * Checks AppLocalizationsExtras built over the en and zh string tables. It covers weekday labels
 * with their out-of-range fallback, English ordinals and zh month days, zero-padded reminder
 * hours, and the "updated ago" text for a leaderboard. A fixture gives each test one helper per
 * language.
 */
#include "l10n/app_localizations_extras.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

class ExtrasTest : public ::testing::Test {
 protected:
  // Each helper is constructed from the dereferenced table returned for its language code.
  AppLocalizationsExtras en{*appStringsFor(QStringLiteral("en"))};
  AppLocalizationsExtras zh{*appStringsFor(QStringLiteral("zh"))};
};

TEST_F(ExtrasTest, Weekdays) {
  const char* english[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const char* chinese[] = {"一", "二", "三", "四", "五", "六", "日"};
  // Days run 1 to 7, Monday first. English full and short labels are identical, while the zh full
  // label prefixes 周 to the short one.
  for (int day = 1; day <= 7; ++day) {
    EXPECT_EQ(en.weekdayLabel(day), QLatin1String(english[day - 1]));
    EXPECT_EQ(en.weekdayShortLabel(day), QLatin1String(english[day - 1]));
    EXPECT_EQ(zh.weekdayLabel(day), QStringLiteral("周") + QString::fromUtf8(chinese[day - 1]));
    EXPECT_EQ(zh.weekdayShortLabel(day), QString::fromUtf8(chinese[day - 1]));
  }
  // A damaged repeat rule must not break the screen that shows it.
  for (int bad : {0, 8, -1}) {
    // Out-of-range days fall back to the number as text instead of failing.
    EXPECT_EQ(en.weekdayLabel(bad), QString::number(bad));
    EXPECT_EQ(zh.weekdayShortLabel(bad), QString::number(bad));
  }
}

TEST_F(ExtrasTest, MonthDays) {
  const std::pair<int, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                               {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                               {22, "22nd"}, {23, "23rd"}, {31, "31st"}, {111, "111th"}};
  // The suffix comes from the last two digits, so 11 to 13 and 111 take "th" while 21 to 23 take
  // st, nd and rd. zh simply appends 号 to the number.
  for (const auto& [day, text] : cases) EXPECT_EQ(en.monthDayLabel(day), QLatin1String(text)) << day;
  for (int day = 1; day <= 31; ++day) EXPECT_EQ(zh.monthDayLabel(day), QString::number(day) + QStringLiteral("号"));
}

TEST_F(ExtrasTest, ReminderHours) {
  const std::pair<int, const char*> cases[] = {{0, "00:00"}, {9, "09:00"}, {21, "21:00"}};
  // Hours are zero-padded to two digits with ":00" in both languages.
  for (const auto& [hour, text] : cases) {
    EXPECT_EQ(en.reminderHourLabel(hour), QLatin1String(text));
    EXPECT_EQ(zh.reminderHourLabel(hour), QLatin1String(text));
  }
}

TEST_F(ExtrasTest, LeaderboardAge) {
  struct Case {
    int minutes;
    const char* en;
    const char* zh;
  };
  // Zero or negative ages read as just updated. Below 60 the text is in minutes, and from 60 it is
  // whole hours rounded down, so 119 minutes gives 1h.
  const Case cases[] = {
      {-3, "Just now", "刚刚更新"}, {0, "Just now", "刚刚更新"}, {1, "1m ago", "1 分钟前"},
      {59, "59m ago", "59 分钟前"}, {60, "1h ago", "1 小时前"},  {119, "1h ago", "1 小时前"},
      {120, "2h ago", "2 小时前"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(en.leaderboardUpdatedAgo(c.minutes), QString::fromUtf8(c.en)) << c.minutes;
    EXPECT_EQ(zh.leaderboardUpdatedAgo(c.minutes), QString::fromUtf8(c.zh)) << c.minutes;
  }
}

}  // namespace
}  // namespace qm
