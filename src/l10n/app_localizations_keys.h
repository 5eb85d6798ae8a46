#pragma once

// The keys of the string tables that are fixed texts, as one list. The abstract table, both language
// tables and the test that checks every key is present are all generated from it, so a key can never
// be declared in one place and forgotten in another. Keys that take arguments are declared by hand in
// app_localizations.h.
//
// `delete` is spelled `delete_` because the plain word is reserved in C++.

// clang-format off
#define QM_APP_LOCALIZATIONS_FIXED_KEYS(X) \
  /* General */ \
  X(cancel) \
  X(confirm) \
  X(confirmCap) \
  X(save) \
  X(delete_) \
  X(close) \
  X(today) \
  X(notSet) \
  X(minutesUnit) \
  X(pomodorosUnit) \
  /* Main shell and timer */ \
  X(appTitle) \
  X(tabPotato) \
  X(tabTomato) \
  X(tabWarehouse) \
  X(start) \
  X(pause) \
  X(resumeAction) \
  X(cancelPomodoro) \
  X(cancelRest) \
  X(attributionNeedSelect) \
  /* Task screens */ \
  X(addTaskHint) \
  X(detailedAddTooltip) \
  X(settingsTooltip) \
  X(plantPotato) \
  X(plantSubPotato) \
  X(editPotato) \
  X(potatoNameHint) \
  X(notesOptional) \
  X(estimatedPomodoros) \
  X(scheduleLabel) \
  X(scheduleModeOneOff) \
  X(scheduleModeRepeat) \
  X(reminderTime) \
  X(noReminder) \
  X(reminderMinutes0) \
  X(reminderMinutes15) \
  X(reminderMinutes30) \
  X(reminderMinutes60) \
  X(reminderMinutes120) \
  X(reminderDaysCustom) \
  X(widgetQuickAddHint) \
  X(widgetQuickAddSave) \
  /* Settings */ \
  X(preferencesTitle) \
  X(sectionAccount) \
  X(sectionPomodoroEndReminder) \
  X(sectionDeadlineReminder) \
  X(sectionInterfaceDisplay) \
  X(workDuration) \
  X(breakDuration) \
  X(longBreakDuration) \
  X(longBreakInterval) \
  X(workBellPicker) \
  X(breakBellPicker) \
  X(notifyModeLabel) \
  X(forceFocusLabel) \
  X(forceFocusSub) \
  X(customCompleteCopySection) \
  X(workCompleteCopyLabel) \
  X(breakCompleteCopyLabel) \
  X(timeReminderLabel) \
  X(dateOnlyReminderLabel) \
  X(defaultReminderTimeLabel) \
  X(reminderDaysSameDay) \
  X(reminderDaysOneDay) \
  X(reminderDaysOneWeek) \
  X(theme) \
  X(themeSystem) \
  X(themeLight) \
  X(themeDark) \
  X(use12Hour) \
  X(language) \
  X(langEn) \
  X(langZh) \
  X(autostart) \
  /* History */ \
  X(myWarehouse) \
  X(allTimeTotalPomodoros) \
  X(allTimeTotalTasks) \
  X(customRangePickHint) \
  X(customRangePickAction) \
  X(customGrainPickPrompt) \
  X(customGrainDay) \
  X(customGrainDayHint) \
  X(customGrainMonth) \
  X(customGrainMonthHint) \
  X(customGrainYear) \
  X(customGrainYearHint) \
  X(viewDetailedRecords) \
  X(noRecords) \
  X(tagDonutTitle) \
  X(untagged) \
  X(noPotatoRankingRecords) \
  X(pomodoroDetailTitle) \
  X(typeLabel) \
  X(sessionTypeWork) \
  X(sessionTypeBreak) \
  X(statusLabel) \
  X(sessionStatusCompleted) \
  X(sessionStatusAbandoned) \
  X(durationLabel) \
  X(timeLabel) \
  X(attributedPotatoLabel) \
  X(noAttribution) \
  X(noteLabel) \
  X(noNote) \
  X(editNoteTitle) \
  /* Leaderboard */ \
  X(leaderboardTabTitle) \
  X(leaderboardRefreshHint) \
  X(leaderboardTopCountries) \
  /* Main shell and tray */ \
  X(trayShow) \
  X(trayQuit) \
  X(breakEndTitle) \
  X(breakEndText) \
  X(breakEndRestMore) \
  X(breakEndStartNext) \
  /* Timer screen */ \
  X(phaseWorkLabel) \
  X(phaseRestLabel) \
  X(phaseLongRestLabel) \
  X(abandonWorkText) \
  X(abandonRestText) \
  X(abandonWorkKeep) \
  X(abandonRestKeep) \
  X(abandonWorkConfirm) \
  X(abandonRestConfirm) \
  /* Phase-end and reminder notifications */ \
  X(workCompleteDefaultTitle) \
  X(workCompleteDefaultBody) \
  X(breakCompleteDefaultTitle) \
  X(breakCompleteDefaultBody) \
  X(taskReminderHeading) \
  X(notifyModeForeground) \
  X(notifyModeSystem) \
  /* Attribution sheet */ \
  X(attributionTitle) \
  X(attributionQuestion) \
  X(attributionAbandon) \
  X(attributionCommit) \
  X(attributionNoTask) \
  X(attributionNewTask) \
  X(attributionAddTask) \
  X(attributionDiscardTitle) \
  X(attributionDiscardText) \
  X(attributionDiscardConfirm) \
  X(attributionDiscardBack) \
  /* Task list */ \
  X(taskGroupNow) \
  X(taskGroupLater) \
  X(overdueBadge) \
  X(taskMenuPin) \
  X(taskMenuUnpin) \
  X(taskMenuEdit) \
  X(taskMenuAddSub) \
  X(openSubtasksTitle) \
  X(openSubtasksNotYet) \
  X(openSubtasksCompleteAll) \
  /* Task editor */ \
  X(editScopeTitle) \
  X(editScopeThisInstance) \
  X(editScopeSeries) \
  X(taskEditorAdd) \
  X(scheduleAllDaySuffix) \
  X(reminderAtHint) \
  X(reminderLeadHint) \
  X(deleteTaskTitle) \
  X(deleteTaskText) \
  /* Schedule sheet */ \
  X(scheduleCancel) \
  X(repeatDaily) \
  X(repeatWeekly) \
  X(repeatMonthly) \
  X(repeatYearly) \
  X(repeatPickWeekdays) \
  X(repeatPickMonthDays) \
  X(scheduleAllDay) \
  X(scheduleTimeOfDay) \
  X(repeatEndsHeading) \
  X(repeatEndNever) \
  X(repeatEndAfterCount) \
  X(repeatEndTimesUnit) \
  X(repeatEndOnDate) \
  /* Quick add */ \
  X(quickAddCancel) \
  /* Store errors, as screens show them */ \
  X(storeErrorFailed) \
  X(storeErrorLocked) \
  X(storeErrorReadOnly) \
  X(storeErrorDamaged) \
  X(storeErrorNotOurs) \
  X(storeErrorUnreachable) \
  X(storeErrorDiskFull) \
  X(storeErrorInvalid) \
  /* History screen */ \
  X(historyModeDay) \
  X(historyModeWeek) \
  X(historyModeMonth) \
  X(historyModeYear) \
  X(historyModeAll) \
  X(historyModeCustom) \
  X(historyPeriodCustom) \
  /* History details */ \
  X(detailSelect) \
  X(detailSelectDone) \
  X(detailTomatoes) \
  X(detailTodos) \
  X(detailSelectAll) \
  X(noPomodoroRecords) \
  X(noTodoRecords) \
  X(noteContentHint) \
  /* Custom ranges */ \
  X(customRangeYearDialogTitle) \
  X(customRangeMonthDialogTitle) \
  X(customRangeStart) \
  X(customRangeEnd) \
  /* Leaderboard */ \
  X(leaderboardCountingNote) \
  X(leaderboardWindowDay) \
  X(leaderboardWindowWeek) \
  X(leaderboardWindowMonth) \
  X(leaderboardWindowYear) \
  X(leaderboardWindowAll) \
  X(leaderboardLoadFailed) \
  X(leaderboardRetry) \
  X(leaderboardEmpty) \
  X(leaderboardAnonymous) \
  X(leaderboardYou) \
  X(leaderboardUsersAxis) \
  X(leaderboardPomodorosAxis) \
  X(rankOpen) \
  X(rankDone) \
  /* Account and sync */ \
  X(accountSyncTitle) \
  X(cloudNotConfigured) \
  X(signedOutSubtitle) \
  X(logInSignUp) \
  X(loggedIn) \
  X(signedInSubtitle) \
  X(logOut) \
  X(loginCallbackUrlLabel) \
  X(loginSucceeded) \
  X(loginFailed) \
  X(pleaseLogInFirst) \
  X(syncUpToDate) \
  X(syncNow) \
  X(syncNowTooltip) \
  X(syncing) \
  X(syncNotYet) \
  X(syncErrorOffline) \
  X(syncErrorSignedOut) \
  X(syncErrorStore) \
  X(syncErrorOther) \
  X(loginCallbackHint) \
  X(linkSignInTitle) \
  X(linkSignInText) \
  X(linkSwitchTitle) \
  X(linkSwitchText) \
  X(linkAccountLabel) \
  X(linkCurrentAccountLabel) \
  X(linkAccountNoEmail) \
  X(linkSignInConfirm) \
  X(linkSwitchConfirm) \
  X(signInExpired) \
  X(signInDenied) \
  X(signInCodeLink) \
  X(signInIncomplete) \
  X(signInNotALink) \
  X(signInRejected) \
  X(signInOffline) \
  X(signInOther) \
  X(signInWaitingText) \
  X(signInCopyLink) \
  /* Profile */ \
  X(profileNickname) \
  X(profileAnonymous) \
  X(profileCountry) \
  X(profileAnonymousSwitch) \
  X(profileAnonymousExplain) \
  X(profileSignedOutNote) \
  X(nicknameDialogTitle) \
  X(nicknameHint) \
  X(nicknameTooLong) \
  X(nicknameTaken) \
  X(countrySearchHint) \
  X(countryNoMatch) \
  /* Settings screen */ \
  X(sectionTimer) \
  X(reminderBellTitle) \
  X(reminderBellDefaultSound) \
  X(previewStopTooltip) \
  X(previewPlayTooltip) \
  X(previewUnavailable) \
  X(customDaysTitle) \
  X(customDaysHint) \
  X(moreSoundsSoon) \
  X(soundBell) \
  X(completionMessageBlank) \
  X(completionMessageTitleField) \
  X(completionMessageBodyField) \
  X(sectionData) \
  X(exportAction) \
  X(exportSubtitle) \
  X(backupAction) \
  X(backupSubtitle) \
  X(exportFormatTitle) \
  X(exportFormatCsv) \
  X(exportFormatJson) \
  X(exportFormatCalendar) \
  X(exportChooseFolder) \
  X(backupChooseFile) \
  X(exportChooseCalendarFile) \
  X(exportErrorFolder) \
  X(exportErrorWrite) \
  X(exportErrorStore) \
  X(exportErrorIsFolder) \
  X(exportErrorRead) \
  X(exportErrorDiskFull) \
  X(exportErrorInUse) \
  X(settingsLoadErrorPrefix)
// clang-format on
