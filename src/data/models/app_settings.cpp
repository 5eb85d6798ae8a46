/*
 * Converts the user's preferences between AppSettings and the flat text map that the settings
 * store holds, and merges partial Changes into a record. fromMap reads each key through small
 * readers that fall back to defaults and never fail. toMap writes every field back as text under
 * the same keys, in the order keys() lists them. Flags are written as "true" or "false", numbers
 * in decimal, and absent optional texts as empty strings, which fromMap turns back into absent.
 * copyWith copies the record and overwrites only the fields a Changes sets.
 */
#include "data/models/app_settings.h"

namespace qm {

namespace {

// Key texts, spelled once.
#define QM_KEY(name)                                \
  const QString& key_##name() {                     \
    static const QString k = QStringLiteral(#name); \
    return k;                                       \
  }
// Each use defines key_<name>() returning a function-local static built from the token's own
// spelling. The key text is therefore exactly the field name, and it is built on the first call
// rather than at static initialization.
QM_KEY(workDuration)
QM_KEY(breakDuration)
QM_KEY(longBreakDuration)
QM_KEY(longBreakInterval)
QM_KEY(bellSoundEnabled)
QM_KEY(use12HourFormat)
QM_KEY(autostart)
QM_KEY(locale)
QM_KEY(themeMode)
QM_KEY(pomodoroNotifyMode)
QM_KEY(breakNotifyMode)
QM_KEY(splitNotifyMode)
QM_KEY(deadlineNotifyMode)
QM_KEY(dateOnlyReminderDaysBefore)
QM_KEY(dateOnlyReminderHour)
QM_KEY(timeReminderDaysBefore)
QM_KEY(timeReminderMinutesBefore)
QM_KEY(migrationV1Done)
QM_KEY(migrationV2Done)
QM_KEY(workBellSound)
QM_KEY(breakBellSound)
QM_KEY(workCompleteTitle)
QM_KEY(workCompleteBody)
QM_KEY(breakCompleteTitle)
QM_KEY(breakCompleteBody)
QM_KEY(forceFocusOnPhaseEnd)
#undef QM_KEY

std::optional<QString> lookup(const AppSettings::Map& map, const QString& key) {
  // QHash::value returns the given default for a missing key, so a missing key and a key mapped to
  // nothing read the same.
  return map.value(key, std::nullopt);
}

int readInt(const AppSettings::Map& map, const QString& key, int fallback) {
  const auto text = lookup(map, key);
  if (!text) return fallback;
  bool ok = false;
  // Parsed in base 10 with a check: "30" gives 30, while "abc" or "0x1E" fail and give the
  // fallback.
  const int value = text->toInt(&ok, 10);
  return ok ? value : fallback;
}

// Only the exact text "true" is true; "TRUE", "1" or "yes" are not.
bool readFlag(const AppSettings::Map& map, const QString& key) {
  return lookup(map, key) == QStringLiteral("true");
}

std::optional<QString> readOptionalText(const AppSettings::Map& map, const QString& key) {
  auto text = lookup(map, key);
  // An empty stored text reads as absent, which matches how toMap writes an absent text.
  if (text && text->isEmpty()) return std::nullopt;
  return text;
}

QString readSound(const AppSettings::Map& map, const QString& key) {
  const auto text = lookup(map, key);
  // A missing or empty sound name becomes "bell", the default sound.
  return text && !text->isEmpty() ? *text : QStringLiteral("bell");
}

QString flagText(bool v) {
  return v ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  if (text && !text->isEmpty()) return text;
  return std::nullopt;
}

template <typename T>
void apply(T& target, const std::optional<T>& change) {
  // An unset change leaves the target as it was.
  if (change) target = *change;
}

void apply(std::optional<QString>& target, const Field<QString>& change) {
  // A present Field is applied even when it holds no value, which is how a change clears the text.
  if (change.present()) target = change.value();
}

}  // namespace

QString themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return QStringLiteral("light");
    case ThemeMode::dark:
      return QStringLiteral("dark");
    case ThemeMode::system:
      // system breaks out to the shared return below, which also answers for any value outside the
      // three cases.
      break;
  }
  return QStringLiteral("system");
}

ThemeMode themeModeFromName(const QString& name) {
  if (name == QLatin1String("light")) return ThemeMode::light;
  if (name == QLatin1String("dark")) return ThemeMode::dark;
  // Inverse of themeModeName; empty or unknown text, including "Light", gives system.
  return ThemeMode::system;
}

// Not in keys(), so toMap never writes it; fromMap reads it only as a fallback.
const QString& AppSettings::legacyCompleteModeKey() {
  static const QString k = QStringLiteral("pomodoroCompleteMode");
  return k;
}

// Must list the same keys in the same order as toMap, which writes them one per field.
const QStringList& AppSettings::keys() {
  static const QStringList list{
      key_workDuration(),
      key_breakDuration(),
      key_longBreakDuration(),
      key_longBreakInterval(),
      key_bellSoundEnabled(),
      key_use12HourFormat(),
      key_autostart(),
      key_locale(),
      key_themeMode(),
      key_pomodoroNotifyMode(),
      key_breakNotifyMode(),
      key_splitNotifyMode(),
      key_deadlineNotifyMode(),
      key_dateOnlyReminderDaysBefore(),
      key_dateOnlyReminderHour(),
      key_timeReminderDaysBefore(),
      key_timeReminderMinutesBefore(),
      key_migrationV1Done(),
      key_migrationV2Done(),
      key_workBellSound(),
      key_breakBellSound(),
      key_workCompleteTitle(),
      key_workCompleteBody(),
      key_breakCompleteTitle(),
      key_breakCompleteBody(),
      key_forceFocusOnPhaseEnd(),
  };
  return list;
}

AppSettings AppSettings::copyWith(const Changes& c) const {
  // Starting from a copy lets every field without a Changes member, such as breakNotifyMode, carry
  // over unchanged.
  AppSettings s = *this;
  apply(s.workDuration, c.workDuration);
  apply(s.breakDuration, c.breakDuration);
  apply(s.longBreakDuration, c.longBreakDuration);
  apply(s.longBreakInterval, c.longBreakInterval);
  apply(s.bellSoundEnabled, c.bellSoundEnabled);
  apply(s.use12HourFormat, c.use12HourFormat);
  apply(s.autostart, c.autostart);
  apply(s.locale, c.locale);
  apply(s.themeMode, c.themeMode);
  apply(s.pomodoroNotifyMode, c.pomodoroNotifyMode);
  apply(s.deadlineNotifyMode, c.deadlineNotifyMode);
  apply(s.dateOnlyReminderDaysBefore, c.dateOnlyReminderDaysBefore);
  apply(s.dateOnlyReminderHour, c.dateOnlyReminderHour);
  apply(s.timeReminderDaysBefore, c.timeReminderDaysBefore);
  apply(s.timeReminderMinutesBefore, c.timeReminderMinutesBefore);
  apply(s.migrationV1Done, c.migrationV1Done);
  apply(s.migrationV2Done, c.migrationV2Done);
  apply(s.workBellSound, c.workBellSound);
  apply(s.breakBellSound, c.breakBellSound);
  apply(s.workCompleteTitle, c.workCompleteTitle);
  apply(s.workCompleteBody, c.workCompleteBody);
  apply(s.breakCompleteTitle, c.breakCompleteTitle);
  apply(s.breakCompleteBody, c.breakCompleteBody);
  apply(s.forceFocusOnPhaseEnd, c.forceFocusOnPhaseEnd);
  return s;
}

AppSettings AppSettings::fromMap(const Map& map) {
  // d is a default record, used only as the source of fallback values.
  const AppSettings d;
  AppSettings s;
  s.workDuration = readInt(map, key_workDuration(), d.workDuration);
  s.breakDuration = readInt(map, key_breakDuration(), d.breakDuration);
  s.longBreakDuration = readInt(map, key_longBreakDuration(), d.longBreakDuration);
  s.longBreakInterval = readInt(map, key_longBreakInterval(), d.longBreakInterval);
  // Flags read through readFlag default to false, whatever d holds. forceFocusOnPhaseEnd, whose
  // default is true, is read separately below.
  s.bellSoundEnabled = readFlag(map, key_bellSoundEnabled());
  s.use12HourFormat = readFlag(map, key_use12HourFormat());
  s.autostart = readFlag(map, key_autostart());
  // A stored empty locale is kept as empty; only a missing one gets the default.
  s.locale = lookup(map, key_locale()).value_or(d.locale);
  // A missing theme reads as empty text, which themeModeFromName maps to system.
  s.themeMode = themeModeFromName(lookup(map, key_themeMode()).value_or(QString()));
  if (const auto mode = lookup(map, key_pomodoroNotifyMode())) {
    s.pomodoroNotifyMode = *mode;  // kept as stored, even when empty
  } else {
    // Older releases kept a "complete mode"; its notifying values become the system announcement.
    const auto legacy = lookup(map, legacyCompleteModeKey());
    // Comparing an optional with text is false when the optional holds nothing, so a missing
    // legacy key gives "foreground". For example, legacy "both" gives "system".
    const bool notifies = legacy == QStringLiteral("notification") || legacy == QStringLiteral("both");
    s.pomodoroNotifyMode = notifies ? QStringLiteral("system") : QStringLiteral("foreground");
  }
  s.breakNotifyMode = readOptionalText(map, key_breakNotifyMode());
  s.splitNotifyMode = readFlag(map, key_splitNotifyMode());
  s.deadlineNotifyMode = lookup(map, key_deadlineNotifyMode()).value_or(d.deadlineNotifyMode);
  s.dateOnlyReminderDaysBefore = readInt(map, key_dateOnlyReminderDaysBefore(), d.dateOnlyReminderDaysBefore);
  s.dateOnlyReminderHour = readInt(map, key_dateOnlyReminderHour(), d.dateOnlyReminderHour);
  s.timeReminderDaysBefore = readInt(map, key_timeReminderDaysBefore(), d.timeReminderDaysBefore);
  s.timeReminderMinutesBefore = readInt(map, key_timeReminderMinutesBefore(), d.timeReminderMinutesBefore);
  s.migrationV1Done = readFlag(map, key_migrationV1Done());
  s.migrationV2Done = readFlag(map, key_migrationV2Done());
  s.workBellSound = readSound(map, key_workBellSound());
  s.breakBellSound = readSound(map, key_breakBellSound());
  s.workCompleteTitle = readOptionalText(map, key_workCompleteTitle());
  s.workCompleteBody = readOptionalText(map, key_workCompleteBody());
  s.breakCompleteTitle = readOptionalText(map, key_breakCompleteTitle());
  s.breakCompleteBody = readOptionalText(map, key_breakCompleteBody());
  // On unless explicitly switched off: a missing key keeps the focus lock.
  const auto focus = lookup(map, key_forceFocusOnPhaseEnd());
  // Examples: a missing key, or one mapped to nothing, gives true; "false" gives false, and "TRUE"
  // also gives false because only the exact text "true" counts.
  s.forceFocusOnPhaseEnd = !focus || *focus == QLatin1String("true");
  return s;
}

AppSettings::Entries AppSettings::toMap() const {
  // Absent optional texts are written as this empty string. On reading back, readOptionalText
  // turns empty into absent, so absence survives a round trip but a present empty text comes back
  // absent.
  const QString none;
  return {
      {key_workDuration(), QString::number(workDuration)},
      {key_breakDuration(), QString::number(breakDuration)},
      {key_longBreakDuration(), QString::number(longBreakDuration)},
      {key_longBreakInterval(), QString::number(longBreakInterval)},
      {key_bellSoundEnabled(), flagText(bellSoundEnabled)},
      {key_use12HourFormat(), flagText(use12HourFormat)},
      {key_autostart(), flagText(autostart)},
      {key_locale(), locale},
      {key_themeMode(), themeModeName(themeMode)},
      {key_pomodoroNotifyMode(), pomodoroNotifyMode},
      {key_breakNotifyMode(), breakNotifyMode.value_or(none)},
      {key_splitNotifyMode(), flagText(splitNotifyMode)},
      {key_deadlineNotifyMode(), deadlineNotifyMode},
      {key_dateOnlyReminderDaysBefore(), QString::number(dateOnlyReminderDaysBefore)},
      {key_dateOnlyReminderHour(), QString::number(dateOnlyReminderHour)},
      {key_timeReminderDaysBefore(), QString::number(timeReminderDaysBefore)},
      {key_timeReminderMinutesBefore(), QString::number(timeReminderMinutesBefore)},
      {key_migrationV1Done(), flagText(migrationV1Done)},
      {key_migrationV2Done(), flagText(migrationV2Done)},
      {key_workBellSound(), workBellSound},
      {key_breakBellSound(), breakBellSound},
      {key_workCompleteTitle(), workCompleteTitle.value_or(none)},
      {key_workCompleteBody(), workCompleteBody.value_or(none)},
      {key_breakCompleteTitle(), breakCompleteTitle.value_or(none)},
      {key_breakCompleteBody(), breakCompleteBody.value_or(none)},
      {key_forceFocusOnPhaseEnd(), flagText(forceFocusOnPhaseEnd)},
  };
}

std::optional<QString> AppSettings::workCompleteTitleOrNull() const {
  // Empty text is still filtered here because copyWith can set a present empty title, which
  // fromMap would never produce.
  return nonEmpty(workCompleteTitle);
}
std::optional<QString> AppSettings::workCompleteBodyOrNull() const {
  return nonEmpty(workCompleteBody);
}
std::optional<QString> AppSettings::breakCompleteTitleOrNull() const {
  return nonEmpty(breakCompleteTitle);
}
std::optional<QString> AppSettings::breakCompleteBodyOrNull() const {
  return nonEmpty(breakCompleteBody);
}

}  // namespace qm
