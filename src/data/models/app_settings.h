#pragma once

#include "data/local/field.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

enum class ThemeMode { light, dark, system };

// "light", "dark" or "system".
QString themeModeName(ThemeMode mode);
// "light" and "dark" (exactly) map to themselves, anything else to system.
ThemeMode themeModeFromName(const QString& name);

// The user's preferences: one value record, replaced as a whole. Each field is stored under a
// settings key equal to its name, as one text; keys() lists them in record order. A default-built
// record holds every default and is what consumers use while the settings are loading or failed.
struct AppSettings {
  int workDuration = 25;
  int breakDuration = 5;
  int longBreakDuration = 15;
  int longBreakInterval = 4;
  bool bellSoundEnabled = false;
  bool use12HourFormat = false;
  bool autostart = false;
  QString locale = QStringLiteral("zh");
  ThemeMode themeMode = ThemeMode::system;
  QString pomodoroNotifyMode = QStringLiteral("foreground");
  std::optional<QString> breakNotifyMode;
  bool splitNotifyMode = false;
  QString deadlineNotifyMode = QStringLiteral("system");
  int dateOnlyReminderDaysBefore = 0;
  int dateOnlyReminderHour = 9;
  int timeReminderDaysBefore = 0;
  int timeReminderMinutesBefore = 30;
  bool migrationV1Done = false;
  bool migrationV2Done = false;
  QString workBellSound = QStringLiteral("bell");
  QString breakBellSound = QStringLiteral("bell");
  std::optional<QString> workCompleteTitle;
  std::optional<QString> workCompleteBody;
  std::optional<QString> breakCompleteTitle;
  std::optional<QString> breakCompleteBody;
  bool forceFocusOnPhaseEnd = true;

  // The fields copyWith may replace; an unset member keeps the old value. The optional texts are
  // Fields so that a change can also clear them (assign std::nullopt). `breakNotifyMode` and
  // `splitNotifyMode` are deliberately missing: nothing in the application changes them, and a
  // copy keeps what the store holds.
  struct Changes {
    std::optional<int> workDuration;
    std::optional<int> breakDuration;
    std::optional<int> longBreakDuration;
    std::optional<int> longBreakInterval;
    std::optional<bool> bellSoundEnabled;
    std::optional<bool> use12HourFormat;
    std::optional<bool> autostart;
    std::optional<QString> locale;
    std::optional<ThemeMode> themeMode;
    std::optional<QString> pomodoroNotifyMode;
    std::optional<QString> deadlineNotifyMode;
    std::optional<int> dateOnlyReminderDaysBefore;
    std::optional<int> dateOnlyReminderHour;
    std::optional<int> timeReminderDaysBefore;
    std::optional<int> timeReminderMinutesBefore;
    std::optional<bool> migrationV1Done;
    std::optional<bool> migrationV2Done;
    std::optional<QString> workBellSound;
    std::optional<QString> breakBellSound;
    Field<QString> workCompleteTitle;
    Field<QString> workCompleteBody;
    Field<QString> breakCompleteTitle;
    Field<QString> breakCompleteBody;
    std::optional<bool> forceFocusOnPhaseEnd;
  };

  using Map = QHash<QString, std::optional<QString>>;
  using Entries = QList<QPair<QString, QString>>;

  // The legacy key `pomodoroNotifyMode` is derived from when it has no row of its own. Only read.
  static const QString& legacyCompleteModeKey();
  // Every field's key, in record order.
  static const QStringList& keys();

  AppSettings copyWith(const Changes& changes) const;

  // Builds a record by the read rules: a missing key reads like a missing value, and a text that
  // does not parse falls back to the field's default. Never fails.
  static AppSettings fromMap(const Map& map);
  // Every field as (key, stored text), in record order.
  Entries toMap() const;

  // The custom notification texts, or nothing when absent or empty.
  std::optional<QString> workCompleteTitleOrNull() const;
  std::optional<QString> workCompleteBodyOrNull() const;
  std::optional<QString> breakCompleteTitleOrNull() const;
  std::optional<QString> breakCompleteBodyOrNull() const;

  bool operator==(const AppSettings&) const = default;
};

}  // namespace qm
