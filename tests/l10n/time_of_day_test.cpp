#include "l10n/time_of_day.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The one formatter of platform-formatted times of day follows the 12-hour setting and the language.
TEST(TimeOfDay, FollowsTheClockSettingAndTheLanguage) {
  struct Case {
    QTime time;
    bool use12Hour;
    const char* language;
    const char* shown;
    const char* editFormat;
  };
  const Case cases[] = {
      {QTime(9, 5), false, "en", "09:05", "HH:mm"},       {QTime(21, 30), false, "zh", "21:30", "HH:mm"},
      {QTime(9, 5), true, "en", "9:05 AM", "h:mm AP"},    {QTime(21, 30), true, "en", "9:30 PM", "h:mm AP"},
      {QTime(0, 0), true, "en", "12:00 AM", "h:mm AP"},   {QTime(9, 5), true, "zh", "上午 9:05", "AP h:mm"},
      {QTime(21, 30), true, "zh", "下午 9:30", "AP h:mm"},
  };
  for (const Case& c : cases) {
    const TimeOfDayFormat format{c.use12Hour, QString::fromLatin1(c.language)};
    const QString shown = format.format(c.time);
    EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.language << " " << c.use12Hour;
    EXPECT_EQ(format.editFormat(), QString::fromLatin1(c.editFormat));
    // A time field in the same form shows the same text.
    EXPECT_EQ(format.locale().toString(c.time, format.editFormat()), shown);
  }
  EXPECT_EQ(TimeOfDayFormat{}.format(QTime()), QString());

  const TimeOfDayFormat before = currentTimeOfDayFormat();
  setCurrentTimeOfDayFormat(TimeOfDayFormat{true, QStringLiteral("en")});
  EXPECT_TRUE(currentTimeOfDayFormat().use12Hour);
  setCurrentTimeOfDayFormat(before);
}

}  // namespace
}  // namespace qm
