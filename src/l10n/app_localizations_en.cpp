/*
 * Implements the English string table. Texts without arguments come from two macros, each
 * expanding to one override per key: one returns a literal, the other delegates to another key's
 * getter. Texts with arguments are built by hand. Where a count is shown, the code either picks
 * singular or plural with a test for exactly 1 or uses a fixed "(s)" form. Numbers go through
 * QString::arg or QString::number in plain digits. One-decimal values and byte sizes go through
 * two local helpers. Dates go through formatDate and formatDateTime with the table's own locale
 * name, so every date text follows the "en" patterns.
 */
#include "l10n/app_localizations_en.h"

#include "l10n/date_formats.h"

namespace qm {

namespace {

// Fixed notation with exactly one decimal and no grouping separators, so 3 prints as "3.0" and
// 12.34 as "12.3". Both leaderboard averages and every data size pass through here.
QString oneDecimal(double value) {
  return QString::number(value, 'f', 1);
}

// Takes the first unit, from KB upward, that leaves a value under 1024, dividing by 1024 at each
// step; GB is the last unit. Example: 5000000 bytes is 4882.8125 KB, not under 1024. Dividing
// again gives 4.768 MB, which prints "4.8 MB".
QString dataSize(qint64 bytes) {
  // Under 1 KB the exact count is written with no decimal, so 512 gives "512 B".
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  // Dividing by 1024.0 makes the value floating before the loop, so 1536 becomes 1.5 rather than
  // 1.
  double value = bytes / 1024.0;
  // Each pass either returns in the current unit or moves one unit up. After MB the loop ends, and
  // whatever remains is written as GB however large it is: 2^41 bytes prints "2048.0 GB".
  for (const char* unit : {" KB", " MB"}) {
    // The test is on the unrounded value; the unit comes from the first value under 1024.
    if (value < 1024) return oneDecimal(value) + QLatin1String(unit);
    value /= 1024;
  }
  return oneDecimal(value) + QStringLiteral(" GB");
}

// A count and its noun, singular only for exactly 1.
QString counted(qint64 n, const char* one, const char* many) {
  // The number goes through arg, so it is plain digits. Only n == 1 takes the singular, so
  // counted(0, "file", "files") gives "0 files" and -1 also takes the plural.
  return QStringLiteral("%1 ").arg(n) + QLatin1String(n == 1 ? one : many);
}

}  // namespace

// The base stores "en" as the locale name. The date methods below pass it on so that formatDate
// and formatDateTime apply English patterns.
AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}

// Fixed texts, one line per key. A key that repeats another key's text returns that key, so the two
// cannot drift apart.
// clang-format off
#define QM_TEXT(key, text) QString AppLocalizationsEn::key() const { return QStringLiteral(text); }
// QM_SAME_AS calls the other key's virtual getter each time it runs, so the two keys return equal
// text. It must name a key this table defines; the QM_TEXT literals are built by QStringLiteral at
// compile time.
#define QM_SAME_AS(key, other) QString AppLocalizationsEn::key() const { return other(); }

// General
QM_TEXT(cancel, "Cancel")
QM_TEXT(confirm, "Confirm")
QM_TEXT(confirmCap, "OK")
QM_TEXT(save, "Save")
QM_TEXT(delete_, "Delete")
QM_TEXT(close, "Close")
QM_TEXT(today, "Today")
QM_TEXT(notSet, "Not set")
QM_TEXT(minutesUnit, "min")
QM_TEXT(pomodorosUnit, "pomodoros")

// Main shell and timer
QM_TEXT(appTitle, "Quillmere")
QM_TEXT(tabPotato, "Todo")
QM_TEXT(tabTomato, "Tomato")
QM_TEXT(tabWarehouse, "Warehouse")
QM_TEXT(start, "Start")
QM_TEXT(pause, "Pause")
QM_TEXT(resumeAction, "Resume")
QM_TEXT(cancelPomodoro, "Cancel pomodoro")
QM_TEXT(cancelRest, "Cancel rest")
QM_TEXT(attributionNeedSelect, "Pick the todo this tomato belongs to, or tap \"No todo\".")

// Task screens
QM_TEXT(addTaskHint, "Plant a todo, press Enter to add")
QM_TEXT(detailedAddTooltip, "Detailed add")
QM_TEXT(settingsTooltip, "Settings")
QM_TEXT(plantPotato, "Plant a todo")
QM_TEXT(plantSubPotato, "Plant a sub-todo")
QM_TEXT(editPotato, "Edit todo")
QM_TEXT(potatoNameHint, "Todo name")
QM_TEXT(notesOptional, "Notes")
QM_TEXT(estimatedPomodoros, "Estimated tomatoes")
QM_TEXT(scheduleLabel, "Schedule")
QM_TEXT(scheduleModeOneOff, "One-off")
QM_TEXT(scheduleModeRepeat, "Repeating")
QM_TEXT(reminderTime, "Reminder time")
QM_TEXT(noReminder, "No reminder")
QM_TEXT(reminderMinutes0, "At deadline")
QM_TEXT(reminderMinutes15, "15 min before")
QM_TEXT(reminderMinutes30, "30 min before")
QM_TEXT(reminderMinutes60, "1 hr before")
QM_TEXT(reminderMinutes120, "2 hr before")
QM_TEXT(reminderDaysCustom, "Custom…")
QM_TEXT(widgetQuickAddHint, "Plant a new todo…")
QM_TEXT(widgetQuickAddSave, "Plant")

// Settings
QM_TEXT(preferencesTitle, "Preferences")
QM_TEXT(sectionAccount, "Account")
QM_TEXT(sectionPomodoroEndReminder, "Pomodoro end reminder")
QM_TEXT(sectionDeadlineReminder, "Todo deadline reminder")
QM_TEXT(sectionInterfaceDisplay, "Interface & Display")
QM_TEXT(workDuration, "Work duration")
QM_TEXT(breakDuration, "Break duration")
QM_TEXT(longBreakDuration, "Long break duration")
QM_TEXT(longBreakInterval, "Long break every")
QM_TEXT(workBellPicker, "Work bell timbre")
QM_TEXT(breakBellPicker, "Break bell timbre")
QM_TEXT(notifyModeLabel, "Alert style")
QM_TEXT(forceFocusLabel, "Lock focus when alert fires")
QM_TEXT(forceFocusSub, "Window stays on top until you respond")
QM_TEXT(customCompleteCopySection, "Custom completion messages")
QM_TEXT(workCompleteCopyLabel, "Tomato done message")
QM_TEXT(breakCompleteCopyLabel, "Break over message")
QM_TEXT(timeReminderLabel, "Default reminder for timed deadlines")
QM_TEXT(dateOnlyReminderLabel, "Default reminder for all-day deadlines")
QM_TEXT(defaultReminderTimeLabel, "Default reminder time")
QM_TEXT(reminderDaysSameDay, "Same day")
QM_TEXT(reminderDaysOneDay, "1 day before")
QM_TEXT(reminderDaysOneWeek, "1 week before")
QM_TEXT(theme, "Theme")
QM_TEXT(themeSystem, "System")
QM_TEXT(themeLight, "Light")
QM_TEXT(themeDark, "Dark")
QM_TEXT(use12Hour, "12-hour clock")
QM_TEXT(language, "Language")
QM_TEXT(langEn, "English")
QM_TEXT(langZh, "简体中文")
QM_TEXT(autostart, "Launch at startup")

// History
QM_TEXT(myWarehouse, "My Warehouse")
QM_TEXT(allTimeTotalPomodoros, "Total pomodoros")
QM_TEXT(allTimeTotalTasks, "Total todos")
QM_TEXT(customRangePickHint, "Pick date range")
QM_TEXT(customRangePickAction, "Pick")
QM_TEXT(customGrainPickPrompt, "Pick how you want to slice the custom range:")
QM_TEXT(customGrainDay, "Day")
QM_TEXT(customGrainDayHint, "Pick start & end date")
QM_TEXT(customGrainMonth, "Month")
QM_TEXT(customGrainMonthHint, "Pick start & end month")
QM_TEXT(customGrainYear, "Year")
QM_TEXT(customGrainYearHint, "Pick start & end year")
QM_TEXT(viewDetailedRecords, "View detailed records")
QM_TEXT(noRecords, "No records yet")
QM_TEXT(tagDonutTitle, "Tag distribution")
QM_TEXT(untagged, "No tag")
QM_TEXT(noPotatoRankingRecords, "No todos harvested yet")
QM_TEXT(pomodoroDetailTitle, "Pomodoro details")
QM_TEXT(typeLabel, "Type")
QM_TEXT(sessionTypeWork, "Focus")
QM_TEXT(sessionTypeBreak, "Break")
QM_TEXT(statusLabel, "Status")
QM_TEXT(sessionStatusCompleted, "Completed")
QM_TEXT(sessionStatusAbandoned, "Abandoned")
QM_TEXT(durationLabel, "Duration")
QM_TEXT(timeLabel, "Time")
QM_TEXT(attributedPotatoLabel, "Attributed todo")
QM_TEXT(noAttribution, "No attributed todo")
QM_TEXT(noteLabel, "Note")
QM_TEXT(noNote, "No note")
QM_TEXT(editNoteTitle, "Edit note")

// Leaderboard
QM_TEXT(leaderboardTabTitle, "Leaderboard")
QM_TEXT(leaderboardRefreshHint, "Refreshes every minute · tap to refresh now")
QM_TEXT(leaderboardTopCountries, "Top 3 countries (per-capita)")

// Main shell and tray
QM_TEXT(trayShow, "Show")
QM_TEXT(trayQuit, "Quit")
QM_TEXT(breakEndTitle, "Break finished")
QM_TEXT(breakEndText, "Ready for the next pomodoro?")
QM_TEXT(breakEndRestMore, "Rest a bit more")
QM_TEXT(breakEndStartNext, "Start next pomodoro")

// Timer screen
QM_TEXT(phaseWorkLabel, "Growing")
QM_TEXT(phaseRestLabel, "Resting")
QM_TEXT(phaseLongRestLabel, "Long break")
QM_TEXT(abandonWorkText, "The pomodoro is still growing — cancel it?")
QM_TEXT(abandonRestText, "Rest is in progress — cancel it?")
QM_TEXT(abandonWorkKeep, "Keep growing")
QM_TEXT(abandonRestKeep, "Keep resting")
QM_TEXT(abandonWorkConfirm, "Cancel pomodoro")
QM_TEXT(abandonRestConfirm, "Cancel rest")

// Phase-end and reminder notifications
QM_TEXT(workCompleteDefaultTitle, "Tomato's ripe! 🍅")
QM_TEXT(workCompleteDefaultBody, "Time for a break")
QM_TEXT(breakCompleteDefaultTitle, "Break's over")
QM_TEXT(breakCompleteDefaultBody, "Start your next pomodoro!")
QM_TEXT(taskReminderHeading, "⏰ Todo reminder")
QM_TEXT(notifyModeForeground, "In-app popup")
QM_TEXT(notifyModeSystem, "System notification")

// Attribution sheet
QM_TEXT(attributionTitle, "You harvested a tomato! 🍅")
QM_TEXT(attributionQuestion, "Which todo does this tomato belong to?")
QM_TEXT(attributionAbandon, "Abandon tomato")
QM_TEXT(attributionCommit, "Pick the tomato")
QM_TEXT(attributionNoTask, "Not linked to any todo")
QM_TEXT(attributionNewTask, "New todo")
QM_TEXT(attributionAddTask, "Add")
QM_TEXT(attributionDiscardTitle, "Tomato not yet submitted")
QM_TEXT(attributionDiscardText, "Closing will discard it; it won't enter the warehouse.")
QM_TEXT(attributionDiscardConfirm, "Discard tomato")
QM_TEXT(attributionDiscardBack, "Back to submit")

// Task list
QM_TEXT(taskGroupNow, "当下")
QM_TEXT(taskGroupLater, "未来")
QM_TEXT(overdueBadge, "已过DDL")
QM_TEXT(taskMenuPin, "Pin")
QM_TEXT(taskMenuUnpin, "Unpin")
QM_TEXT(taskMenuEdit, "Edit")
QM_TEXT(taskMenuAddSub, "Add sub-todo")
QM_TEXT(openSubtasksTitle, "Unfinished sub-todos")
QM_TEXT(openSubtasksNotYet, "Not yet")
QM_TEXT(openSubtasksCompleteAll, "Complete all")

// Task editor
QM_TEXT(editScopeTitle, "Choose edit scope")
QM_TEXT(editScopeThisInstance, "Edit this instance")
QM_TEXT(editScopeSeries, "Edit repeating task")
QM_SAME_AS(taskEditorAdd, widgetQuickAddSave)
QM_TEXT(scheduleAllDaySuffix, "all day")
QM_TEXT(reminderAtHint, "At")
QM_TEXT(reminderLeadHint, "Lead")
QM_TEXT(deleteTaskTitle, "Delete this todo?")
QM_TEXT(deleteTaskText, "Sub-todos will be deleted along with it.")

// Schedule sheet
QM_SAME_AS(scheduleCancel, cancel)
QM_TEXT(repeatDaily, "Daily")
QM_TEXT(repeatWeekly, "Weekly")
QM_TEXT(repeatMonthly, "Monthly")
QM_TEXT(repeatYearly, "Yearly")
QM_TEXT(repeatPickWeekdays, "Select days of the week")
QM_TEXT(repeatPickMonthDays, "Select repeat days")
QM_TEXT(scheduleAllDay, "All day")
QM_TEXT(scheduleTimeOfDay, "Time")
QM_TEXT(repeatEndsHeading, "Ends")
QM_TEXT(repeatEndNever, "Never")
QM_TEXT(repeatEndAfterCount, "After N times")
QM_TEXT(repeatEndTimesUnit, "times")
QM_TEXT(repeatEndOnDate, "On date")

// Quick add
QM_SAME_AS(quickAddCancel, cancel)

// Store errors, as screens show them
QM_TEXT(storeErrorFailed, "The task store failed; nothing was saved.")
QM_TEXT(storeErrorLocked, "The task store is in use by another program. Close it and try again.")
QM_TEXT(storeErrorReadOnly, "The task store can't be written (the file or its folder is read-only).")
QM_TEXT(storeErrorDamaged, "The task store is damaged or isn't a database.")
QM_TEXT(storeErrorNotOurs, "The data folder holds a database of another program; it was left untouched.")
QM_TEXT(storeErrorUnreachable, "The data folder can't be used (it is a file, or it can't be created).")
QM_TEXT(storeErrorDiskFull, "The disk is full; nothing was saved.")
QM_TEXT(storeErrorInvalid, "That can't be saved: a value is out of range; nothing was changed.")

// History screen
QM_TEXT(historyModeDay, "Day")
QM_TEXT(historyModeWeek, "Week")
QM_TEXT(historyModeMonth, "Month")
QM_TEXT(historyModeYear, "Year")
QM_TEXT(historyModeAll, "All time")
QM_TEXT(historyModeCustom, "Custom")
QM_TEXT(historyPeriodCustom, "This period")

// History details
QM_TEXT(detailSelect, "Select")
QM_TEXT(detailSelectDone, "Done")
QM_TEXT(detailTomatoes, "Tomatoes")
QM_TEXT(detailTodos, "Todos")
QM_TEXT(detailSelectAll, "Select all")
QM_TEXT(noPomodoroRecords, "No pomodoro records yet")
QM_TEXT(noTodoRecords, "No todo records yet")
QM_TEXT(noteContentHint, "Note content")

// Custom ranges
QM_TEXT(customRangeYearDialogTitle, "Pick start & end year")
QM_TEXT(customRangeMonthDialogTitle, "Pick start & end month")
QM_TEXT(customRangeStart, "Start")
QM_TEXT(customRangeEnd, "End")

// Leaderboard
QM_TEXT(leaderboardCountingNote, "Counted as 25-min standard pomodoros")
QM_TEXT(leaderboardWindowDay, "Today")
QM_TEXT(leaderboardWindowWeek, "Week")
QM_TEXT(leaderboardWindowMonth, "Month")
QM_TEXT(leaderboardWindowYear, "Year")
QM_TEXT(leaderboardWindowAll, "All time")
QM_TEXT(leaderboardLoadFailed, "Failed to load")
QM_TEXT(leaderboardRetry, "Retry")
QM_TEXT(leaderboardEmpty, "No one on the board yet — go grow the first tomato")
QM_TEXT(leaderboardAnonymous, "Anonymous")
QM_TEXT(leaderboardYou, "(you)")
QM_TEXT(leaderboardUsersAxis, "Users")
QM_TEXT(leaderboardPomodorosAxis, "Pomodoros")
QM_TEXT(rankOpen, "○ Open")
QM_TEXT(rankDone, "✓ Done")

// Account and sync
QM_TEXT(accountSyncTitle, "Account & Sync")
QM_TEXT(cloudNotConfigured, "Supabase not configured — running in local offline mode")
QM_TEXT(signedOutSubtitle, "Not logged in · sync disabled")
QM_TEXT(logInSignUp, "Log in / Sign up")
QM_TEXT(loggedIn, "Logged in")
QM_TEXT(signedInSubtitle, "Logged in · auto sync")
QM_TEXT(logOut, "Log out")
QM_TEXT(loginCallbackUrlLabel, "Login callback URL")
QM_TEXT(loginSucceeded, "Logged in successfully!")
QM_TEXT(loginFailed, "Login failed")
QM_TEXT(pleaseLogInFirst, "Please log in first")
QM_TEXT(syncUpToDate, "Up to date")
QM_TEXT(syncNow, "Sync now")
QM_TEXT(syncNowTooltip, "Exchange todos and pomodoros with the cloud now")
QM_TEXT(syncing, "Syncing…")
QM_TEXT(syncNotYet, "Not synced yet")
QM_TEXT(syncErrorOffline, "Offline")
QM_TEXT(syncErrorSignedOut, "Signed out")
QM_TEXT(syncErrorStore, "Local database error")
QM_TEXT(syncErrorOther, "Sync failed")
QM_TEXT(signInExpired, "This link has expired; request a new one")
QM_TEXT(signInDenied, "The sign-in was refused or cancelled; try again")
QM_TEXT(signInCodeLink, "This link holds a code, not a session, and cannot sign you in; request a new one with Log in")
QM_TEXT(signInIncomplete, "This sign-in link is incomplete; copy the whole link")
QM_TEXT(signInNotALink, "That is not a sign-in link")
QM_TEXT(signInRejected, "The server did not accept this link; request a new one")
QM_TEXT(signInOffline, "Could not reach the server; check the connection and try again")
QM_TEXT(signInOther, "Something went wrong; try again")
QM_TEXT(signInWaitingText, "Finish signing in in your browser. If no browser opened, open this address in one:")
QM_TEXT(signInCopyLink, "Copy link")
QM_TEXT(loginCallbackHint, "quillmere://login-callback#...")
QM_TEXT(linkSignInTitle, "Sign in from a link?")
QM_TEXT(linkSignInText, "A sign-in link arrived that was not started from Quillmere. Continue only if you just signed in yourself.")
QM_TEXT(linkSwitchTitle, "Switch account?")
QM_TEXT(linkSwitchText, "A sign-in link for another account arrived. Continuing replaces the account signed in on this device.")
QM_TEXT(linkAccountLabel, "Account: ")
QM_TEXT(linkCurrentAccountLabel, "Signed in now: ")
QM_TEXT(linkAccountNoEmail, "(no email)")
QM_TEXT(linkSignInConfirm, "Sign in")
QM_TEXT(linkSwitchConfirm, "Switch account")

// Profile
QM_TEXT(profileNickname, "Nickname")
QM_TEXT(profileAnonymous, "Anonymous")
QM_TEXT(profileCountry, "Country / Region")
QM_TEXT(profileAnonymousSwitch, "Anonymous on leaderboard")
QM_TEXT(profileAnonymousExplain, "When on, your nickname appears as \"Anonymous\" on the leaderboard; your own row is marked with \"(you)\".")
QM_TEXT(profileSignedOutNote, "Log in to sync and join the leaderboard")
QM_TEXT(nicknameDialogTitle, "Set nickname")
QM_TEXT(nicknameHint, "Shown on the leaderboard")
QM_TEXT(nicknameTooLong, "Nickname must be at most 20 characters.")
QM_TEXT(nicknameTaken, "This nickname is taken. Try another.")
QM_TEXT(countrySearchHint, "Search countries and regions")
QM_TEXT(countryNoMatch, "No match")

// Settings screen
QM_TEXT(sectionTimer, "Timer, sounds & messages")
QM_TEXT(reminderBellTitle, "Reminder bell")
QM_TEXT(reminderBellDefaultSound, "Default timbre: mechanical bell")
QM_TEXT(previewStopTooltip, "Stop")
QM_TEXT(previewPlayTooltip, "Preview")
QM_TEXT(previewUnavailable, "Couldn't play the sound: no audio output is available")
QM_TEXT(customDaysTitle, "Custom days before")
QM_TEXT(customDaysHint, "Days before (1–60)")
QM_TEXT(moreSoundsSoon, "More sounds coming soon")
QM_TEXT(soundBell, "Bell")
QM_TEXT(completionMessageBlank, "Leave blank to use the default")
QM_TEXT(completionMessageTitleField, "Title")
QM_TEXT(completionMessageBodyField, "Body")

// Settings screen: export and backup
QM_TEXT(sectionData, "Data")
QM_TEXT(exportAction, "Export…")
QM_TEXT(exportSubtitle, "Todos, tomatoes and attributions as CSV or JSON; deadlines for a calendar")
QM_TEXT(backupAction, "Back up…")
QM_TEXT(backupSubtitle, "A complete copy of your data, safe while the timer runs")
QM_TEXT(exportFormatTitle, "Export format")
QM_TEXT(exportFormatCsv, "CSV — one file per table")
QM_TEXT(exportFormatJson, "JSON — one file")
QM_TEXT(exportFormatCalendar, "iCalendar — deadlines")
QM_TEXT(exportChooseFolder, "Choose a folder for the export")
QM_TEXT(backupChooseFile, "Save the backup as")
QM_TEXT(exportChooseCalendarFile, "Save the calendar as")
QM_TEXT(exportErrorFolder, "Cannot write to that folder; nothing was saved")
QM_TEXT(exportErrorWrite, "Writing failed; nothing was saved")
QM_TEXT(exportErrorDiskFull, "The disk is full; nothing was saved")
QM_TEXT(exportErrorInUse, "That file is open in another program (a running Quillmere?); close it first")
QM_TEXT(exportErrorStore, "That is Quillmere's own data file; choose another place")
QM_TEXT(exportErrorIsFolder, "That is a folder; choose a file name")
QM_TEXT(exportErrorRead, "Could not read your data")
QM_TEXT(settingsLoadErrorPrefix, "Error: ")

#undef QM_SAME_AS
#undef QM_TEXT
// clang-format on

// Keys with arguments. Labels are joined by concatenation, never by QString::arg, so that a "%1" inside
// a label stays text.

QString AppLocalizationsEn::pomodoroCounters(int today, int total) const {
  // The two chained arg calls fill %1 and then %2 with plain digits, so (3, 12) gives "#3 today ·
  // #12 in basket". Neither count is inflected.
  return QStringLiteral("#%1 today · #%2 in basket").arg(today).arg(total);
}

QString AppLocalizationsEn::todayCompletedCount(int count) const {
  // Exactly 1 has its own sentence. Every other count, 0 included, takes the plural, so 0 gives "0
  // pomodoros completed today".
  if (count == 1) return QStringLiteral("1 pomodoro completed today");
  return QStringLiteral("%1 pomodoros completed today").arg(count);
}

QString AppLocalizationsEn::reminderDaysNBefore(int days) const {
  // The same rule applies: 1 gives "1 day before", 7 gives "7 days before" and 0 gives "0 days
  // before".
  if (days == 1) return QStringLiteral("1 day before");
  return QStringLiteral("%1 days before").arg(days);
}

QString AppLocalizationsEn::minutesLabel(int minutes) const {
  // There is no plural: the abbreviation "min" is the same for every count, so 1 gives "1 min" and
  // 25 gives "25 min".
  return QStringLiteral("%1 min").arg(minutes);
}

QString AppLocalizationsEn::pomodoroMinutes(int minutes) const {
  // The hyphenated count is used as an adjective and stays singular, so 25 gives "25-min
  // pomodoro".
  return QStringLiteral("%1-min pomodoro").arg(minutes);
}

QString AppLocalizationsEn::todayHarvestSummary(int tomatoes, int todos) const {
  const auto tomatoPart =
      tomatoes == 1 ? QStringLiteral("Today: 1 tomato, ") : QStringLiteral("Today: %1 tomatoes, ").arg(tomatoes);
  const auto todoPart = todos == 1 ? QStringLiteral("1 todo") : QStringLiteral("%1 todos").arg(todos);
  // The tomato half already ends in ", ", so plain concatenation needs no separator.
  return tomatoPart + todoPart;
}

QString AppLocalizationsEn::confirmDeleteSelectedMsg(int count) const {
  // This key and confirmDeleteDaysMsg write "(s)" for every count instead of choosing a form, so 1
  // gives "Delete 1 selected pomodoro record(s)?".
  return QStringLiteral("Delete %1 selected pomodoro record(s)?").arg(count);
}

QString AppLocalizationsEn::confirmDeleteDaysMsg(int days, int count) const {
  // Days fill %1 and records fill %2, in argument order: (2, 5) gives "Delete 2 day(s), 5 pomodoro
  // record(s)?".
  return QStringLiteral("Delete %1 day(s), %2 pomodoro record(s)?").arg(days).arg(count);
}

QString AppLocalizationsEn::confirmDeleteTasksMsg(int count) const {
  if (count == 1) return QStringLiteral("Delete 1 selected todo?");
  return QStringLiteral("Delete %1 selected todos?").arg(count);
}

QString AppLocalizationsEn::confirmUncompleteTasksMsg(int count) const {
  if (count == 1) return QStringLiteral("Mark 1 todo as not done?");
  return QStringLiteral("Mark %1 todos as not done?").arg(count);
}

QString AppLocalizationsEn::rangeDetailSheetTitle(const QString& label) const {
  // The caller's pre-formatted label follows the fixed prefix unchanged, so "Week" gives "Details
  // · Week".
  return QStringLiteral("Details · ") + label;
}

QString AppLocalizationsEn::periodTagTitle(const QString& period) const {
  // In English word order the period comes first: "Month" gives "Month tag distribution".
  return period + QStringLiteral(" tag distribution");
}

QString AppLocalizationsEn::potatoRankingTitle(const QString& period) const {
  return QStringLiteral("Top 10 todos (") + period + QStringLiteral(")");
}

QString AppLocalizationsEn::thisWeekRange(const QDate& from, const QDate& to) const {
  // Each end is formatted on its own with the Md skeleton and this table's locale name. The two
  // ends are then joined by an en dash between spaces, inside "This week (" and ")".
  return QStringLiteral("This week (") + formatDate(from, DateSkeleton::Md, localeName()) + QStringLiteral(" – ") +
         formatDate(to, DateSkeleton::Md, localeName()) + QStringLiteral(")");
}

QString AppLocalizationsEn::formatLongDate(const QDate& date) const {
  // The yMd skeleton with "en" puts the numeric parts in the English order; the Chinese table
  // passes its own name to the same helper.
  return formatDate(date, DateSkeleton::yMd, localeName());
}

QString AppLocalizationsEn::rankAddedAt(const QDateTime& when) const {
  // Date and time are formatted in two separate calls, Md and then Hm, on the same QDateTime, and
  // joined by one space after "Added ".
  return QStringLiteral("Added ") + formatDateTime(when, DateSkeleton::Md, localeName()) + QLatin1Char(' ') +
         formatDateTime(when, DateSkeleton::Hm, localeName());
}

QString AppLocalizationsEn::rankCompletedAt(const QDateTime& when) const {
  // The layout is the same as rankAddedAt; only the leading word differs.
  return QStringLiteral("Completed ") + formatDateTime(when, DateSkeleton::Md, localeName()) + QLatin1Char(' ') +
         formatDateTime(when, DateSkeleton::Hm, localeName());
}

QString AppLocalizationsEn::leaderboardCountryStats(int users, double average) const {
  // The user count picks singular or plural, and the average always has one decimal, so (1, 4)
  // gives "1 user · 4.0 🍅/person" and (3, 2.25) gives a "3 users · " prefix.
  if (users == 1) return QStringLiteral("1 user · ") + oneDecimal(average) + QStringLiteral(" 🍅/person");
  return QStringLiteral("%1 users · ").arg(users) + oneDecimal(average) + QStringLiteral(" 🍅/person");
}

QString AppLocalizationsEn::leaderboardAvgPerDay(double average) const {
  // The average goes through oneDecimal inside parentheses, so 2.5 gives "(2.5/day)" and 0 gives
  // "(0.0/day)".
  return QStringLiteral("(") + oneDecimal(average) + QStringLiteral("/day)");
}

QString AppLocalizationsEn::manualLoginText(const QString& address) const {
  // The address sits unchanged between the two fixed phrases.
  return QStringLiteral("Could not open browser — please visit ") + address + QStringLiteral(" manually");
}

QString AppLocalizationsEn::syncSummary(int tasks, int sessions) const {
  return QStringLiteral("Synced %1 todo(s), %2 pomodoro(s)").arg(tasks).arg(sessions);
}

QString AppLocalizationsEn::syncPending(int tasks, int sessions, int attributions) const {
  QString text = QStringLiteral("Pending: %1 todo(s), %2 pomodoro(s)").arg(tasks).arg(sessions);
  if (attributions > 0) text += QStringLiteral(", %1 attribution(s)").arg(attributions);
  return text;
}

QString AppLocalizationsEn::syncServerError(int status) const {
  // The status is written as given, so 503 gives "Server error (503)".
  return QStringLiteral("Server error (%1)").arg(status);
}

QString AppLocalizationsEn::exportDone(qint64 files, qint64 tasks, qint64 sessions, qint64 attributions,
                                       const QString& where) const {
  return QStringLiteral("Exported ") + counted(files, "file", "files") + QStringLiteral(" (") +
         counted(tasks, "todo", "todos") + QStringLiteral(", ") + counted(sessions, "pomodoro", "pomodoros") +
         QStringLiteral(", ") + counted(attributions, "attribution", "attributions") + QStringLiteral(") to ") + where;
}

QString AppLocalizationsEn::calendarExportDone(qint64 todos, const QString& file) const {
  return QStringLiteral("Exported ") + counted(todos, "todo", "todos") + QStringLiteral(" to ") + file;
}

QString AppLocalizationsEn::backupDone(qint64 bytes, const QString& file) const {
  // The size comes from dataSize and follows the file name in parentheses: 1536 bytes gives "(1.5
  // KB)", and 100 gives "(100 B)".
  return QStringLiteral("Backup saved to ") + file + QStringLiteral(" (") + dataSize(bytes) + QStringLiteral(")");
}

QString AppLocalizationsEn::syncRefused(int rows) const {
  // The count stands alone, with no noun to inflect, so 3 gives "Refused by the server: 3 (kept
  // here)".
  return QStringLiteral("Refused by the server: %1 (kept here)").arg(rows);
}

}  // namespace qm
