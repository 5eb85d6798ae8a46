#pragma once

// The rules of the settings page, as plain functions tested without a window: which entries the
// drop-downs offer, what the custom-days dialog accepts, how a completion message is summarised and
// capped, where the sliders stand, which rows are shown. The page only shows and forwards.

#include "data/export/export_error.h"
#include "data/models/app_settings.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace qm {
class AppLocalizations;
struct TimeOfDayFormat;
}  // namespace qm

namespace qm::settings_logic {

// The "Custom…" entry of a days drop-down.
inline constexpr int kCustomDaysEntry = -2;
inline constexpr int kNoReminderDays = -1;
inline constexpr int kMinCustomDays = 1;
inline constexpr int kMaxCustomDays = 60;
inline constexpr int kMessageTitleMax = 40;
inline constexpr int kMessageBodyMax = 80;

struct Entry {
  QString value;  // what choosing it writes (a number, a mode, a sound)
  QString label;
  bool operator==(const Entry&) const = default;
};

// A stored count that is not one of the fixed entries (−1, 0, 1, 7).
bool isCustomDays(int days);
// No reminder, same day, 1 day before, 1 week before, then (only for a custom count) that count, then
// Custom… (value −2).
QList<Entry> daysEntries(int current, const AppLocalizations& s);
// The index of the entry holding `current` (a stored value outside every entry selects nothing: −1).
int entryIndex(const QList<Entry>& entries, const QString& value);

// The custom-days dialog: the field starts with the current custom count, else 1; OK accepts only a
// whole number from 1 to 60 after trimming.
int customDaysPrefill(int current);
std::optional<int> parseCustomDays(const QString& text);

// The hour of an all-day reminder and the lead of a timed one are chosen only while a day is.
bool reminderDetailEnabled(int days);
// The hours 9, 12, 18 and 21 written in the user's clock.
QList<Entry> reminderHourEntries(const TimeOfDayFormat& clock);
QList<Entry> reminderLeadEntries(const AppLocalizations& s);

// The lock-focus switch and the reminder bell row belong to in-app popups only.
bool showsForegroundRows(const AppSettings& settings);

QList<Entry> themeEntries(const AppLocalizations& s);
// Each language named in itself.
QList<Entry> languageEntries();
QList<Entry> notifyModeEntries(const AppLocalizations& s);
// "Bell", preceded by the stored sound itself when it is another one.
QList<Entry> soundEntries(const QString& current, const AppLocalizations& s);

// A slider over min..max in `steps` equal steps; positions run 0..steps.
struct SliderSpec {
  int min;
  int max;
  int steps;
  int valueAt(int position) const;
  // The nearest position of a stored value (clamped to the range).
  int positionOf(int value) const;
};
SliderSpec workDurationSlider();
SliderSpec breakDurationSlider();
SliderSpec longBreakDurationSlider();
SliderSpec longBreakIntervalSlider();
// "60 min", "4 pomodoros": the value, a space, the unit.
QString sliderValueText(int value, const QString& unit);

// Characters as people count them (grapheme clusters): a Chinese character or an emoji with its
// modifiers is one, whatever its UTF-8 or UTF-16 length.
int characterCount(const QString& text);
// The text cut after `max` characters (never inside a character).
QString limitCharacters(const QString& text, int max);
// "12/40".
QString characterCounter(const QString& text, int max);

// The row's summary: "—" for an empty title when there is a body, " / " and the body when there is one;
// the blank hint when both are empty.
QString messageSummary(const std::optional<QString>& title, const std::optional<QString>& body,
                       const AppLocalizations& s);
// What OK of the message dialog writes: each text trimmed and capped, empty meaning the default.
struct MessageTexts {
  std::optional<QString> title;
  std::optional<QString> body;
  bool operator==(const MessageTexts&) const = default;
};
MessageTexts confirmedMessage(const QString& title, const QString& body);

// What a failed export or backup tells the user, in the table's language.
QString exportErrorText(ExportError::Kind kind, const AppLocalizations& s);
// A suggested backup file name for the day: "quillmere-backup-2026-03-07.sqlite".
QString suggestedBackupName(const QDate& day);

}  // namespace qm::settings_logic
