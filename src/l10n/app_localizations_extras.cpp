/*
 * Turns weekday numbers, days of the month, reminder hours and leaderboard ages into short Chinese
 * or English labels. The constructor reads the table's locale name once and keeps only a flag for
 * a "zh" prefix, and every formatter branches on that flag alone.
 */
#include "l10n/app_localizations_extras.h"

#include "l10n/app_localizations.h"

#include <array>

namespace qm {

namespace {

// Both arrays are indexed by weekday minus one with Monday first, so they must keep seven entries
// in the same order.
constexpr std::array<const char16_t*, 7> kEnglishWeekdays = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};
constexpr std::array<const char16_t*, 7> kChineseWeekdays = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

bool isWeekday(int weekday) {
  return weekday >= 1 && weekday <= 7;
}

}  // namespace

// Any locale name that begins with "zh", such as "zh" or "zh_CN", selects Chinese, and every other
// name falls back to English.
AppLocalizationsExtras::AppLocalizationsExtras(const AppLocalizations& strings)
    : chinese_(strings.localeName().startsWith(QLatin1String("zh"))) {}

QString AppLocalizationsExtras::weekdayLabel(int weekday) const {
  if (!isWeekday(weekday)) return QString::number(weekday);
  if (chinese_) return QStringLiteral("周") + QString::fromUtf16(kChineseWeekdays[weekday - 1]);
  return QString::fromUtf16(kEnglishWeekdays[weekday - 1]);
}

QString AppLocalizationsExtras::weekdayShortLabel(int weekday) const {
  if (!isWeekday(weekday)) return QString::number(weekday);
  return QString::fromUtf16((chinese_ ? kChineseWeekdays : kEnglishWeekdays)[weekday - 1]);
}

QString AppLocalizationsExtras::monthDayLabel(int day) const {
  if (chinese_) return QStringLiteral("%1号").arg(day);
  // Modulo of the magnitude, so that a negative day still gets a suffix instead of indexing oddly.
  const int lastTwo = (day < 0 ? -day : day) % 100;
  QLatin1String suffix("th");
  // For 12, lastTwo is 12, inside 11 to 13, so it keeps "th". For 22, 22 % 10 is 2, giving "22nd".
  if (lastTwo < 11 || lastTwo > 13) {
    switch (lastTwo % 10) {
      case 1:
        suffix = QLatin1String("st");
        break;
      case 2:
        suffix = QLatin1String("nd");
        break;
      case 3:
        suffix = QLatin1String("rd");
        break;
      default:
        break;
    }
  }
  return QString::number(day) + suffix;
}

QString AppLocalizationsExtras::reminderHourLabel(int hour) const {
  // The hour is padded to width two with zeros, so 9 gives "09:00". It is not range-checked, so 24
  // gives "24:00".
  return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

QString AppLocalizationsExtras::leaderboardUpdatedAgo(int minutes) const {
  // Zero and negative ages both read as just now.
  if (minutes < 1) return chinese_ ? QStringLiteral("刚刚更新") : QStringLiteral("Just now");
  // From 60 minutes on, whole hours: 135 / 60 is 2, giving "2h ago".
  if (minutes > 59) {
    const int hours = minutes / 60;
    return chinese_ ? QStringLiteral("%1 小时前").arg(hours) : QStringLiteral("%1h ago").arg(hours);
  }
  return chinese_ ? QStringLiteral("%1 分钟前").arg(minutes) : QStringLiteral("%1m ago").arg(minutes);
}

}  // namespace qm
