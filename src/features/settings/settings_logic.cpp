/*
 * Pure rules behind the settings page, taking values and localized strings and returning entries
 * or text with no widgets involved. Each Entry pairs the stored value written on choice with its
 * label, and entryIndex locates a stored value among them. Character caps and counters count
 * grapheme clusters through QTextBoundaryFinder, so they match what the user sees. Sliders map
 * positions 0..steps linearly onto min..max with rounding, and positionOf inverts that to the
 * nearest position.
 */
#include "features/settings/settings_logic.h"

#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace qm::settings_logic {
namespace {

QString number(int n) {
  return QString::number(n);
}

}  // namespace

// E.g. 3 or 30 is custom; −1, 0, 1 and 7 are fixed entries.
bool isCustomDays(int days) {
  return days != kNoReminderDays && days != 0 && days != 1 && days != 7;
}

QList<Entry> daysEntries(int current, const AppLocalizations& s) {
  QList<Entry> entries = {{number(kNoReminderDays), s.noReminder()},
                          {number(0), s.reminderDaysSameDay()},
                          {number(1), s.reminderDaysOneDay()},
                          {number(7), s.reminderDaysOneWeek()}};
  // The custom count gets its own entry before "Custom…": current 3 gives no reminder, 0, 1, 7, 3,
  // Custom….
  if (isCustomDays(current)) entries.append({number(current), s.reminderDaysNBefore(current)});
  entries.append({number(kCustomDaysEntry), s.reminderDaysCustom()});
  return entries;
}

int entryIndex(const QList<Entry>& entries, const QString& value) {
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (entries[i].value == value) return int(i);
  }
  return -1;
}

int customDaysPrefill(int current) {
  return isCustomDays(current) ? current : 1;
}

std::optional<int> parseCustomDays(const QString& text) {
  const QString trimmed = text.trimmed();
  // Digits only: no sign, no spaces inside, no decimal point.
  if (trimmed.isEmpty() || trimmed.size() > 3) return std::nullopt;
  for (const QChar c : trimmed) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  const int days = trimmed.toInt();
  if (days < kMinCustomDays || days > kMaxCustomDays) return std::nullopt;
  return days;
}

bool reminderDetailEnabled(int days) {
  return days != kNoReminderDays;
}

QList<Entry> reminderHourEntries(const TimeOfDayFormat& clock) {
  QList<Entry> entries;
  for (int hour : {9, 12, 18, 21}) entries.append({number(hour), clock.hour(hour)});
  return entries;
}

QList<Entry> reminderLeadEntries(const AppLocalizations& s) {
  return {{number(0), s.reminderMinutes0()},
          {number(15), s.reminderMinutes15()},
          {number(30), s.reminderMinutes30()},
          {number(60), s.reminderMinutes60()},
          {number(120), s.reminderMinutes120()}};
}

bool showsForegroundRows(const AppSettings& settings) {
  return settings.pomodoroNotifyMode == QLatin1String("foreground");
}

QList<Entry> themeEntries(const AppLocalizations& s) {
  return {{themeModeName(ThemeMode::system), s.themeSystem()},
          {themeModeName(ThemeMode::light), s.themeLight()},
          {themeModeName(ThemeMode::dark), s.themeDark()}};
}

QList<Entry> languageEntries() {
  return {{QStringLiteral("zh"), QStringLiteral("简体中文")}, {QStringLiteral("en"), QStringLiteral("English")}};
}

QList<Entry> notifyModeEntries(const AppLocalizations& s) {
  return {{QStringLiteral("foreground"), s.notifyModeForeground()}, {QStringLiteral("system"), s.notifyModeSystem()}};
}

QList<Entry> soundEntries(const QString& current, const AppLocalizations& s) {
  QList<Entry> entries;
  // A stored sound other than "bell" is listed first with its raw value as label, so entryIndex
  // still finds it.
  if (current != QLatin1String("bell")) entries.append({current, current});
  entries.append({QStringLiteral("bell"), s.soundBell()});
  return entries;
}

int SliderSpec::valueAt(int position) const {
  // Clamps the position, then interpolates: the work slider {5, 60, 11} at position 3 gives 5 +
  // 55·3/11 = 20.
  const int p = std::clamp(position, 0, steps);
  return int(std::lround(min + double(max - min) * p / steps));
}

int SliderSpec::positionOf(int value) const {
  const int v = std::clamp(value, min, max);
  // Value 22 on the work slider gives 17·11/55 = 3.4, rounded to 3, which maps back to 20. Every
  // spec below has max > min, so the division is defined.
  return std::clamp(int(std::lround(double(v - min) * steps / (max - min))), 0, steps);
}

SliderSpec workDurationSlider() {
  // 11 steps of 5 minutes: 5, 10, …, 60.
  return {5, 60, 11};
}
SliderSpec breakDurationSlider() {
  // 29 steps of one minute from 1 to 30.
  return {1, 30, 29};
}
SliderSpec longBreakDurationSlider() {
  return {5, 60, 11};
}
SliderSpec longBreakIntervalSlider() {
  // 6 steps of one, from 2 to 8.
  return {2, 8, 6};
}

QString sliderValueText(int value, const QString& unit) {
  return number(value) + QLatin1Char(' ') + unit;
}

int characterCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() > 0) ++count;
  return count;
}

QString limitCharacters(const QString& text, int max) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  qsizetype end = 0;
  // Stops after max clusters and keeps text up to the end of the last one; text with max or fewer
  // clusters comes back whole, and max 0 gives an empty string.
  while (count < max) {
    const qsizetype next = finder.toNextBoundary();
    if (next < 0) return text;
    end = next;
    ++count;
  }
  return text.left(end);
}

QString characterCounter(const QString& text, int max) {
  return number(characterCount(text)) + QLatin1Char('/') + number(max);
}

QString messageSummary(const std::optional<QString>& title, const std::optional<QString>& body,
                       const AppLocalizations& s) {
  const QString t = title.value_or(QString());
  const QString b = body.value_or(QString());
  if (t.isEmpty() && b.isEmpty()) return s.completionMessageBlank();
  // A body without a title reads "— / body"; a title alone is shown as is.
  QString summary = t.isEmpty() ? QStringLiteral("—") : t;
  if (!b.isEmpty()) summary += QStringLiteral(" / ") + b;
  return summary;
}

MessageTexts confirmedMessage(const QString& title, const QString& body) {
  auto clean = [](const QString& text, int max) -> std::optional<QString> {
    // Trimmed before capping so leading spaces don't use up the cap, and after so a cut cannot
    // leave a trailing space; "  hi  " gives "hi", whitespace alone gives nullopt.
    const QString trimmed = limitCharacters(text.trimmed(), max).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
  };
  return {clean(title, kMessageTitleMax), clean(body, kMessageBodyMax)};
}

QString exportErrorText(ExportError::Kind kind, const AppLocalizations& s) {
  switch (kind) {
    case ExportError::Kind::FolderNotWritable:
      return s.exportErrorFolder();
    case ExportError::Kind::WriteFailed:
    case ExportError::Kind::TargetExists:  // the file dialog asked before replacing; not raised for it
      return s.exportErrorWrite();
    case ExportError::Kind::DiskFull:
      return s.exportErrorDiskFull();
    case ExportError::Kind::TargetInUse:
      return s.exportErrorInUse();
    case ExportError::Kind::TargetIsStore:
      return s.exportErrorStore();
    case ExportError::Kind::TargetIsFolder:
      return s.exportErrorIsFolder();
    case ExportError::Kind::StoreUnreadable:
      return s.exportErrorRead();
  }
  // Reached only for a value outside the listed enumerators.
  return s.exportErrorWrite();
}

QString suggestedBackupName(const QDate& day) {
  return QStringLiteral("quillmere-backup-%1.sqlite").arg(day.toString(Qt::ISODate));
}

}  // namespace qm::settings_logic
