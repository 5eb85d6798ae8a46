/*
 * Holds the Chinese string table behind the AppLocalizations interface. The constructor hands "zh"
 * to the base class. Two macros generate one getter per fixed-text key, each returning a literal
 * or another key's text. Keys with arguments fill QString::arg placeholders with numbers only and
 * join label strings by concatenation. Dates and times go through the shared formatDate and
 * formatDateTime helpers, with localeName() passed on each call. Two file-local helpers render
 * decimals and byte sizes for the leaderboard and backup messages.
 */
#include "l10n/app_localizations_zh.h"

#include "l10n/date_formats.h"

namespace qm {

namespace {

// Always fixed notation with exactly one decimal place. 4 gives "4.0" and 12.46 gives "12.5", so
// averages keep a steady width.
QString oneDecimal(double value) {
  return QString::number(value, 'f', 1);
}

// Divides by 1024 until the value falls below 1024 or the units run out. For example, 1536 bytes
// gives 1.5, which prints as "1.5 KB". 5,000,000 bytes gives 4882.8 KB, then 4.77, which prints as
// "4.8 MB". Anything of 1024 MB or more stays in GB, with no larger unit.
QString dataSize(qint64 bytes) {
  // Whole bytes are printed without a decimal. This branch also takes zero and negative counts, so
  // -5 gives "-5 B".
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  double value = bytes / 1024.0;
  // The loop stops at MB. A value still 1024 or above after dividing by 1024 for MB falls through
  // to the GB line, divided exactly twice more than KB.
  for (const char* unit : {" KB", " MB"}) {
    if (value < 1024) return oneDecimal(value) + QLatin1String(unit);
    value /= 1024;
  }
  return oneDecimal(value) + QStringLiteral(" GB");
}

}  // namespace

// The base is constructed with "zh". The date methods below then pass localeName() to the date
// helpers, and AppLocalizationsExtras tests that name for a "zh" prefix to pick Chinese.
AppLocalizationsZh::AppLocalizationsZh() : AppLocalizations(QStringLiteral("zh")) {}

// Fixed texts, one line per key. A key that repeats another key's text returns that key, so the two
// cannot drift apart.
// clang-format off
#define QM_TEXT(key, text) QString AppLocalizationsZh::key() const { return QStringLiteral(text); }
// Both macros expand to out-of-line member definitions, so each key may appear only once below.
// QM_SAME_AS forwards the call at run time, so scheduleCancel and quickAddCancel return whatever
// cancel() returns, and taskEditorAdd returns widgetQuickAddSave().
#define QM_SAME_AS(key, other) QString AppLocalizationsZh::key() const { return other(); }

// General
QM_TEXT(cancel, "取消")
QM_TEXT(confirm, "确定")
QM_TEXT(confirmCap, "确定")
QM_TEXT(save, "保存")
QM_TEXT(delete_, "删除")
QM_TEXT(close, "关闭")
QM_TEXT(today, "今天")
QM_TEXT(notSet, "未设置")
QM_TEXT(minutesUnit, "分钟")
QM_TEXT(pomodorosUnit, "个番茄")

// Main shell and timer
QM_TEXT(appTitle, "Quillmere")
QM_TEXT(tabPotato, "土豆")
QM_TEXT(tabTomato, "番茄")
QM_TEXT(tabWarehouse, "仓库")
QM_TEXT(start, "开始")
QM_TEXT(pause, "暂停")
QM_TEXT(resumeAction, "继续")
QM_TEXT(cancelPomodoro, "取消番茄")
QM_TEXT(cancelRest, "取消休息")
QM_TEXT(attributionNeedSelect, "请先选择这个番茄归属的土豆,或点「不属于任何土豆」")

// Task screens
QM_TEXT(addTaskHint, "埋一个土豆，回车添加")
QM_TEXT(detailedAddTooltip, "详细埋土豆")
QM_TEXT(settingsTooltip, "设置")
QM_TEXT(plantPotato, "埋一个土豆")
QM_TEXT(plantSubPotato, "埋一个小土豆")
QM_TEXT(editPotato, "编辑土豆")
QM_TEXT(potatoNameHint, "土豆名称")
QM_TEXT(notesOptional, "备注")
QM_TEXT(estimatedPomodoros, "预计番茄数")
QM_TEXT(scheduleLabel, "截止时间")
QM_TEXT(scheduleModeOneOff, "一次性")
QM_TEXT(scheduleModeRepeat, "重复")
QM_TEXT(reminderTime, "提醒时间")
QM_TEXT(noReminder, "不提醒")
QM_TEXT(reminderMinutes0, "到点提醒")
QM_TEXT(reminderMinutes15, "提前 15 分钟")
QM_TEXT(reminderMinutes30, "提前 30 分钟")
QM_TEXT(reminderMinutes60, "提前 1 小时")
QM_TEXT(reminderMinutes120, "提前 2 小时")
QM_TEXT(reminderDaysCustom, "自定义…")
QM_TEXT(widgetQuickAddHint, "埋一个新土豆…")
QM_TEXT(widgetQuickAddSave, "埋下")

// Settings
QM_TEXT(preferencesTitle, "偏好设置")
QM_TEXT(sectionAccount, "账号")
QM_TEXT(sectionPomodoroEndReminder, "番茄钟结束提醒")
QM_TEXT(sectionDeadlineReminder, "土豆 Deadline 提醒")
QM_TEXT(sectionInterfaceDisplay, "界面和显示")
QM_TEXT(workDuration, "番茄时长")
QM_TEXT(breakDuration, "休息时长")
QM_TEXT(longBreakDuration, "长休息时长")
QM_TEXT(longBreakInterval, "长休息间隔")
QM_TEXT(workBellPicker, "番茄完成铃声 · 音色")
QM_TEXT(breakBellPicker, "休息完成铃声 · 音色")
QM_TEXT(notifyModeLabel, "提醒方式")
QM_TEXT(forceFocusLabel, "番茄/休息结束时强制弹窗")
QM_TEXT(forceFocusSub, "弹窗存在期间切到别的窗口会被自动拉回")
QM_TEXT(customCompleteCopySection, "自定义完成提示文案")
QM_TEXT(workCompleteCopyLabel, "番茄完成提示文")
QM_TEXT(breakCompleteCopyLabel, "休息结束提示文")
QM_TEXT(timeReminderLabel, "定时 Deadline 默认提醒")
QM_TEXT(dateOnlyReminderLabel, "整日 Deadline 默认提醒")
QM_TEXT(defaultReminderTimeLabel, "默认提醒时间")
QM_TEXT(reminderDaysSameDay, "当天")
QM_TEXT(reminderDaysOneDay, "前一天")
QM_TEXT(reminderDaysOneWeek, "提前一周")
QM_TEXT(theme, "主题")
QM_TEXT(themeSystem, "跟随系统")
QM_TEXT(themeLight, "浅色")
QM_TEXT(themeDark, "深色")
QM_TEXT(use12Hour, "12 小时制")
QM_TEXT(language, "语言")
QM_TEXT(langEn, "English")
QM_TEXT(langZh, "简体中文")
QM_TEXT(autostart, "开机启动")

// History
QM_TEXT(myWarehouse, "我的仓库")
QM_TEXT(allTimeTotalPomodoros, "总番茄数")
QM_TEXT(allTimeTotalTasks, "总土豆数")
QM_TEXT(customRangePickHint, "选择起止日期")
QM_TEXT(customRangePickAction, "选择")
QM_TEXT(customGrainPickPrompt, "选择你想看的自定义粒度：")
QM_TEXT(customGrainDay, "日")
QM_TEXT(customGrainDayHint, "按起止日期")
QM_TEXT(customGrainMonth, "月")
QM_TEXT(customGrainMonthHint, "按起止月份")
QM_TEXT(customGrainYear, "年")
QM_TEXT(customGrainYearHint, "按起止年份")
QM_TEXT(viewDetailedRecords, "查看详细记录")
QM_TEXT(noRecords, "暂无记录")
QM_TEXT(tagDonutTitle, "土豆标签分布")
QM_TEXT(untagged, "无标签")
QM_TEXT(noPotatoRankingRecords, "这段时间还没有收获土豆")
QM_TEXT(pomodoroDetailTitle, "番茄详情")
QM_TEXT(typeLabel, "类型")
QM_TEXT(sessionTypeWork, "专注")
QM_TEXT(sessionTypeBreak, "休息")
QM_TEXT(statusLabel, "状态")
QM_TEXT(sessionStatusCompleted, "已完成")
QM_TEXT(sessionStatusAbandoned, "已放弃")
QM_TEXT(durationLabel, "时长")
QM_TEXT(timeLabel, "时刻")
QM_TEXT(attributedPotatoLabel, "归属土豆")
QM_TEXT(noAttribution, "无归属土豆")
QM_TEXT(noteLabel, "备注")
QM_TEXT(noNote, "无备注")
QM_TEXT(editNoteTitle, "编辑备注")

// Leaderboard
QM_TEXT(leaderboardTabTitle, "番茄排行榜")
QM_TEXT(leaderboardRefreshHint, "排行榜每分钟刷新一次，点这里立即刷新")
QM_TEXT(leaderboardTopCountries, "Top3 国家（按人均）")

// Main shell and tray
QM_TEXT(trayShow, "显示")
QM_TEXT(trayQuit, "退出")
QM_TEXT(breakEndTitle, "休息结束")
QM_TEXT(breakEndText, "准备好开始下一个番茄了吗?")
QM_TEXT(breakEndRestMore, "再休息一会儿")
QM_TEXT(breakEndStartNext, "开始下一个番茄")

// Timer screen
QM_TEXT(phaseWorkLabel, "番茄生长")
QM_TEXT(phaseRestLabel, "休息一下")
QM_TEXT(phaseLongRestLabel, "长休息")
QM_TEXT(abandonWorkText, "番茄正在生长中，确定要取消这个番茄吗？")
QM_TEXT(abandonRestText, "休息正在进行中，确定要取消休息吗？")
QM_TEXT(abandonWorkKeep, "继续番茄")
QM_TEXT(abandonRestKeep, "继续休息")
QM_TEXT(abandonWorkConfirm, "确认取消")
QM_TEXT(abandonRestConfirm, "确认取消")

// Phase-end and reminder notifications
QM_TEXT(workCompleteDefaultTitle, "番茄成熟了 🍅")
QM_TEXT(workCompleteDefaultBody, "休息一下吧")
QM_TEXT(breakCompleteDefaultTitle, "休息结束")
QM_TEXT(breakCompleteDefaultBody, "开始下一个番茄吧！")
QM_TEXT(taskReminderHeading, "⏰ 土豆提醒")
QM_TEXT(notifyModeForeground, "App 弹窗")
QM_TEXT(notifyModeSystem, "系统通知")

// Attribution sheet
QM_TEXT(attributionTitle, "恭喜收获一个番茄！🍅")
QM_TEXT(attributionQuestion, "这个番茄属于哪个土豆？")
QM_TEXT(attributionAbandon, "放弃番茄")
QM_TEXT(attributionCommit, "摘下番茄")
QM_TEXT(attributionNoTask, "不属于任何土豆")
QM_TEXT(attributionNewTask, "新增土豆")
QM_TEXT(attributionAddTask, "添加")
QM_TEXT(attributionDiscardTitle, "这个番茄还未提交")
QM_TEXT(attributionDiscardText, "关闭后会作废,不进入仓库")
QM_TEXT(attributionDiscardConfirm, "确认作废")
QM_TEXT(attributionDiscardBack, "返回提交")

// Task list
QM_TEXT(taskGroupNow, "当下")
QM_TEXT(taskGroupLater, "未来")
QM_TEXT(overdueBadge, "已过DDL")
QM_TEXT(taskMenuPin, "置顶")
QM_TEXT(taskMenuUnpin, "取消置顶")
QM_TEXT(taskMenuEdit, "编辑")
QM_TEXT(taskMenuAddSub, "添加小土豆")
QM_TEXT(openSubtasksTitle, "还有未完成的子土豆")
QM_TEXT(openSubtasksNotYet, "先不完成")
QM_TEXT(openSubtasksCompleteAll, "一起完成")

// Task editor
QM_TEXT(editScopeTitle, "选择编辑范围")
QM_TEXT(editScopeThisInstance, "编辑本次")
QM_TEXT(editScopeSeries, "编辑重复任务")
QM_SAME_AS(taskEditorAdd, widgetQuickAddSave)
QM_TEXT(scheduleAllDaySuffix, "全天")
QM_TEXT(reminderAtHint, "时刻")
QM_TEXT(reminderLeadHint, "提前")
QM_TEXT(deleteTaskTitle, "删除这个土豆？")
QM_TEXT(deleteTaskText, "删除后可在回收逻辑里清理,子土豆也会一起删除。")

// Schedule sheet
QM_SAME_AS(scheduleCancel, cancel)
QM_TEXT(repeatDaily, "每天")
QM_TEXT(repeatWeekly, "每周")
QM_TEXT(repeatMonthly, "每月")
QM_TEXT(repeatYearly, "每年")
QM_TEXT(repeatPickWeekdays, "选择每周几重复")
QM_TEXT(repeatPickMonthDays, "选择重复日期")
QM_TEXT(scheduleAllDay, "全天")
QM_TEXT(scheduleTimeOfDay, "时刻")
QM_TEXT(repeatEndsHeading, "结束条件")
QM_TEXT(repeatEndNever, "永不")
QM_TEXT(repeatEndAfterCount, "重复次数")
QM_TEXT(repeatEndTimesUnit, "次")
QM_TEXT(repeatEndOnDate, "直到日期")

// Quick add
QM_SAME_AS(quickAddCancel, cancel)

// Store errors, as screens show them
QM_TEXT(storeErrorFailed, "任务库出错，未保存任何内容。")
QM_TEXT(storeErrorLocked, "任务库正被其他程序占用，请关闭后重试。")
QM_TEXT(storeErrorReadOnly, "无法写入任务库（文件或所在文件夹是只读的）。")
QM_TEXT(storeErrorDamaged, "任务库已损坏，或不是数据库文件。")
QM_TEXT(storeErrorNotOurs, "数据文件夹里是其他程序的数据库，未作任何改动。")
QM_TEXT(storeErrorUnreachable, "无法使用数据文件夹（它是一个文件，或无法创建）。")
QM_TEXT(storeErrorDiskFull, "磁盘已满，未保存任何内容。")
QM_TEXT(storeErrorInvalid, "无法保存：有内容超出范围，未作任何改动。")

// History screen
QM_TEXT(historyModeDay, "日")
QM_TEXT(historyModeWeek, "周")
QM_TEXT(historyModeMonth, "月")
QM_TEXT(historyModeYear, "年")
QM_TEXT(historyModeAll, "全部")
QM_TEXT(historyModeCustom, "自定义")
QM_TEXT(historyPeriodCustom, "这段时间")

// History details
QM_TEXT(detailSelect, "选择")
QM_TEXT(detailSelectDone, "取消")
QM_TEXT(detailTomatoes, "番茄")
QM_TEXT(detailTodos, "土豆")
QM_TEXT(detailSelectAll, "全选")
QM_TEXT(noPomodoroRecords, "暂无番茄记录")
QM_TEXT(noTodoRecords, "暂无土豆记录")
QM_TEXT(noteContentHint, "备注内容")

// Custom ranges
QM_TEXT(customRangeYearDialogTitle, "选择起止年份")
QM_TEXT(customRangeMonthDialogTitle, "选择起止月份")
QM_TEXT(customRangeStart, "起")
QM_TEXT(customRangeEnd, "止")

// Leaderboard
QM_TEXT(leaderboardCountingNote, "按 25 分钟标准番茄换算")
QM_TEXT(leaderboardWindowDay, "今日")
QM_TEXT(leaderboardWindowWeek, "本周")
QM_TEXT(leaderboardWindowMonth, "本月")
QM_TEXT(leaderboardWindowYear, "本年")
QM_TEXT(leaderboardWindowAll, "全部")
QM_TEXT(leaderboardLoadFailed, "加载失败")
QM_TEXT(leaderboardRetry, "重试")
QM_TEXT(leaderboardEmpty, "还没人上榜，去种第一颗番茄吧")
QM_TEXT(leaderboardAnonymous, "匿名用户")
QM_TEXT(leaderboardYou, "(你)")
QM_TEXT(leaderboardUsersAxis, "人数")
QM_TEXT(leaderboardPomodorosAxis, "番茄数")
QM_TEXT(rankOpen, "○ 未完成")
QM_TEXT(rankDone, "✓ 已完成")

// Account and sync
QM_TEXT(accountSyncTitle, "账号与同步")
QM_TEXT(cloudNotConfigured, "未配置 Supabase，当前为本地离线模式")
QM_TEXT(signedOutSubtitle, "未登录 · 同步关闭")
QM_TEXT(logInSignUp, "登录 / 注册")
QM_TEXT(loggedIn, "已登录")
QM_TEXT(signedInSubtitle, "已登录 · 自动同步")
QM_TEXT(logOut, "退出登录")
QM_TEXT(loginCallbackUrlLabel, "登录回调 URL")
QM_TEXT(loginSucceeded, "登录成功！")
QM_TEXT(loginFailed, "登录失败")
QM_TEXT(pleaseLogInFirst, "请先登录")
QM_TEXT(syncUpToDate, "已是最新")
QM_TEXT(syncNow, "立即同步")
QM_TEXT(syncNowTooltip, "立即与云端同步土豆和番茄")
QM_TEXT(syncing, "同步中…")
QM_TEXT(syncNotYet, "尚未同步")
QM_TEXT(syncErrorOffline, "离线")
QM_TEXT(syncErrorSignedOut, "已退出登录")
QM_TEXT(syncErrorStore, "本地数据库出错")
QM_TEXT(syncErrorOther, "同步失败")
QM_TEXT(signInExpired, "此链接已过期，请重新获取")
QM_TEXT(signInDenied, "登录被拒绝或已取消，请重试")
QM_TEXT(signInCodeLink, "此链接只有授权码、没有会话，无法登录；请通过“登录 / 注册”重新获取")
QM_TEXT(signInIncomplete, "登录链接不完整，请复制完整的链接")
QM_TEXT(signInNotALink, "这不是登录链接")
QM_TEXT(signInRejected, "服务器不接受此链接，请重新获取")
QM_TEXT(signInOffline, "无法连接服务器，请检查网络后重试")
QM_TEXT(signInOther, "出了点问题，请重试")
QM_TEXT(signInWaitingText, "请在浏览器中完成登录。如果浏览器没有打开，请在浏览器中打开这个地址：")
QM_TEXT(signInCopyLink, "复制链接")
QM_TEXT(loginCallbackHint, "quillmere://login-callback#...")
QM_TEXT(linkSignInTitle, "通过链接登录？")
QM_TEXT(linkSignInText, "收到一个并非从 Quillmere 发起的登录链接。只有在你刚刚亲自登录时才继续。")
QM_TEXT(linkSwitchTitle, "切换账号？")
QM_TEXT(linkSwitchText, "收到另一个账号的登录链接。继续将替换此设备上已登录的账号。")
QM_TEXT(linkAccountLabel, "账号：")
QM_TEXT(linkCurrentAccountLabel, "当前账号：")
QM_TEXT(linkAccountNoEmail, "（无邮箱）")
QM_TEXT(linkSignInConfirm, "登录")
QM_TEXT(linkSwitchConfirm, "切换账号")

// Profile
QM_TEXT(profileNickname, "昵称")
QM_TEXT(profileAnonymous, "匿名")
QM_TEXT(profileCountry, "国家 / 地区")
QM_TEXT(profileAnonymousSwitch, "在排行榜匿名")
QM_TEXT(profileAnonymousExplain, "开启后，排行榜中你的昵称显示为「匿名用户」；你自己看到的行会带「(你)」标注")
QM_TEXT(profileSignedOutNote, "登录后将同步并参与排行榜")
QM_TEXT(nicknameDialogTitle, "设置昵称")
QM_TEXT(nicknameHint, "展示在排行榜上")
QM_TEXT(nicknameTooLong, "昵称最多 20 个字符")
QM_TEXT(nicknameTaken, "这个昵称已经被占用,换一个吧")
QM_TEXT(countrySearchHint, "搜索国家或地区")
QM_TEXT(countryNoMatch, "没有匹配的结果")

// Settings screen
QM_TEXT(sectionTimer, "计时、铃声与提示文")
QM_TEXT(reminderBellTitle, "提醒铃声")
QM_TEXT(reminderBellDefaultSound, "默认音色:机械铃声")
QM_TEXT(previewStopTooltip, "停止")
QM_TEXT(previewPlayTooltip, "试听")
QM_TEXT(previewUnavailable, "无法试听：没有可用的音频输出")
QM_TEXT(customDaysTitle, "自定义提前天数")
QM_TEXT(customDaysHint, "提前几天 (1–60)")
QM_TEXT(moreSoundsSoon, "更多音色后续推出")
QM_TEXT(soundBell, "铃声")
QM_TEXT(completionMessageBlank, "留空使用默认文案")
QM_TEXT(completionMessageTitleField, "标题")
QM_TEXT(completionMessageBodyField, "正文")

// Settings screen: export and backup
QM_TEXT(sectionData, "数据")
QM_TEXT(exportAction, "导出…")
QM_TEXT(exportSubtitle, "土豆、番茄及归属，导出为 CSV 或 JSON；Deadline 可导出为日历")
QM_TEXT(backupAction, "备份…")
QM_TEXT(backupSubtitle, "完整复制你的数据，计时中也可放心备份")
QM_TEXT(exportFormatTitle, "导出格式")
QM_TEXT(exportFormatCsv, "CSV — 每张表一个文件")
QM_TEXT(exportFormatJson, "JSON — 单个文件")
QM_TEXT(exportFormatCalendar, "iCalendar — Deadline 日历")
QM_TEXT(exportChooseFolder, "选择导出的文件夹")
QM_TEXT(backupChooseFile, "备份另存为")
QM_TEXT(exportChooseCalendarFile, "日历另存为")
QM_TEXT(exportErrorFolder, "无法写入该文件夹，未保存任何内容")
QM_TEXT(exportErrorWrite, "写入失败，未保存任何内容")
QM_TEXT(exportErrorDiskFull, "磁盘已满，未保存任何内容")
QM_TEXT(exportErrorInUse, "该文件正被其他程序（可能是运行中的 Quillmere）打开，请先关闭")
QM_TEXT(exportErrorStore, "这是 Quillmere 自己的数据文件，请另选位置")
QM_TEXT(exportErrorIsFolder, "这是一个文件夹，请输入文件名")
QM_TEXT(exportErrorRead, "无法读取你的数据")
QM_TEXT(settingsLoadErrorPrefix, "错误：")

#undef QM_SAME_AS
#undef QM_TEXT
// clang-format on

// Keys with arguments: one form for every count. Labels are joined by concatenation, never by
// QString::arg, so that a "%1" inside a label stays text.

QString AppLocalizationsZh::pomodoroCounters(int today, int total) const {
  // The arg calls are chained, so %1 takes today and %2 takes total. Both are ints, so no replaced
  // text can hold a placeholder. For example, (3, 120) gives "今日第 3 个 · 仓库第 120 个".
  return QStringLiteral("今日第 %1 个 · 仓库第 %2 个").arg(today).arg(total);
}

QString AppLocalizationsZh::todayCompletedCount(int count) const {
  // The same pattern serves zero and negative counts; 0 gives "今日已完成 0 个番茄".
  return QStringLiteral("今日已完成 %1 个番茄").arg(count);
}

QString AppLocalizationsZh::reminderDaysNBefore(int days) const {
  // For example, 7 gives "提前 7 天". The day count is printed as given, with no range check.
  return QStringLiteral("提前 %1 天").arg(days);
}

QString AppLocalizationsZh::minutesLabel(int minutes) const {
  // For example, 25 gives "25 分钟". The space between number and unit matches the other count
  // patterns in this table.
  return QStringLiteral("%1 分钟").arg(minutes);
}

QString AppLocalizationsZh::pomodoroMinutes(int minutes) const {
  // For example, 25 gives "番茄 25 分钟", with the count after the word instead of before it.
  return QStringLiteral("番茄 %1 分钟").arg(minutes);
}

QString AppLocalizationsZh::todayHarvestSummary(int tomatoes, int todos) const {
  return QStringLiteral("今日收获 %1 个番茄，%2 个土豆").arg(tomatoes).arg(todos);
}

QString AppLocalizationsZh::confirmDeleteSelectedMsg(int count) const {
  // For example, 3 gives "删除选中的 3 个番茄记录？". The count is inserted as given, including 1.
  return QStringLiteral("删除选中的 %1 个番茄记录？").arg(count);
}

QString AppLocalizationsZh::confirmDeleteDaysMsg(int days, int count) const {
  // %1 takes the number of days and %2 the record count, in call order. For example, (2, 9) gives
  // "删除选中的 2 天，共 9 个番茄记录？".
  return QStringLiteral("删除选中的 %1 天，共 %2 个番茄记录？").arg(days).arg(count);
}

QString AppLocalizationsZh::confirmDeleteTasksMsg(int count) const {
  // For example, 5 gives "删除选中的 5 个土豆？".
  return QStringLiteral("删除选中的 %1 个土豆？").arg(count);
}

QString AppLocalizationsZh::confirmUncompleteTasksMsg(int count) const {
  // For example, 2 gives "取消选中的 2 个土豆的完成状态？".
  return QStringLiteral("取消选中的 %1 个土豆的完成状态？").arg(count);
}

QString AppLocalizationsZh::rangeDetailSheetTitle(const QString& label) const {
  // The label is appended after the fixed prefix with no arg call, so "三月" gives "详情 · 三月" and an
  // empty label leaves just the prefix.
  return QStringLiteral("详情 · ") + label;
}

QString AppLocalizationsZh::periodTagTitle(const QString& period) const {
  // The period is put first with no separator, so "本周" gives "本周标签分布".
  return period + QStringLiteral("标签分布");
}

QString AppLocalizationsZh::potatoRankingTitle(const QString& period) const {
  // Built like periodTagTitle: "本周" gives "本周土豆排行 Top10".
  return period + QStringLiteral("土豆排行 Top10");
}

QString AppLocalizationsZh::thisWeekRange(const QDate& from, const QDate& to) const {
  // Both ends use the month-day skeleton with this table's locale name. They are joined by " - "
  // inside full-width parentheses after "本周". The exact shape of each date comes from the date
  // helpers.
  return QStringLiteral("本周（") + formatDate(from, DateSkeleton::Md, localeName()) + QStringLiteral(" - ") +
         formatDate(to, DateSkeleton::Md, localeName()) + QStringLiteral("）");
}

QString AppLocalizationsZh::formatLongDate(const QDate& date) const {
  // Uses the year-month-day skeleton, the fullest date form used in this table.
  return formatDate(date, DateSkeleton::yMd, localeName());
}

QString AppLocalizationsZh::rankAddedAt(const QDateTime& when) const {
  // The same instant is formatted twice, once as month-day and once as hour-minute. The two parts
  // are joined by a single space after the "添加 " prefix.
  return QStringLiteral("添加 ") + formatDateTime(when, DateSkeleton::Md, localeName()) + QLatin1Char(' ') +
         formatDateTime(when, DateSkeleton::Hm, localeName());
}

QString AppLocalizationsZh::rankCompletedAt(const QDateTime& when) const {
  // Built like rankAddedAt with the "完成 " prefix, so the two rank lines keep the same date and
  // time layout.
  return QStringLiteral("完成 ") + formatDateTime(when, DateSkeleton::Md, localeName()) + QLatin1Char(' ') +
         formatDateTime(when, DateSkeleton::Hm, localeName());
}

QString AppLocalizationsZh::leaderboardCountryStats(int users, double average) const {
  // The user count goes through arg before the average is appended. The decimal text is then never
  // scanned for placeholders. For example, (12, 3.46) gives "12 人 · 人均 3.5 🍅".
  return QStringLiteral("%1 人 · 人均 ").arg(users) + oneDecimal(average) + QStringLiteral(" 🍅");
}

QString AppLocalizationsZh::leaderboardAvgPerDay(double average) const {
  // For example, 2 gives "(2.0/天)". The parentheses are ASCII, unlike the full-width ones in
  // thisWeekRange.
  return QStringLiteral("(") + oneDecimal(average) + QStringLiteral("/天)");
}

QString AppLocalizationsZh::manualLoginText(const QString& address) const {
  // The address is appended after the prefix rather than passed to arg, so any percent signs in it
  // are kept as written.
  return QStringLiteral("无法打开浏览器，请手动访问 ") + address;
}

QString AppLocalizationsZh::syncSummary(int tasks, int sessions) const {
  // %1 takes the task count and %2 the session count. For example, (2, 5) gives "已同步 2 个土豆、5 个番茄".
  return QStringLiteral("已同步 %1 个土豆、%2 个番茄").arg(tasks).arg(sessions);
}

QString AppLocalizationsZh::syncPending(int tasks, int sessions, int attributions) const {
  QString text = QStringLiteral("待同步：%1 个土豆、%2 个番茄").arg(tasks).arg(sessions);
  // The attribution clause is added only for a positive count. (2, 5, 0) gives "待同步：2 个土豆、5 个番茄",
  // while (2, 5, 1) adds "、1 条归属".
  if (attributions > 0) text += QStringLiteral("、%1 条归属").arg(attributions);
  return text;
}

QString AppLocalizationsZh::syncServerError(int status) const {
  // For example, 500 gives "服务器错误（500）", with the status inside full-width parentheses.
  return QStringLiteral("服务器错误（%1）").arg(status);
}

QString AppLocalizationsZh::exportDone(qint64 files, qint64 tasks, qint64 sessions, qint64 attributions,
                                       const QString& where) const {
  // The four counts fill %1 to %4 in call order through the qint64 overload of arg. The
  // destination is concatenated afterwards, so a path containing "%1" is not rewritten.
  return QStringLiteral("已导出 %1 个文件（%2 个土豆、%3 个番茄、%4 条归属）到 ")
             .arg(files)
             .arg(tasks)
             .arg(sessions)
             .arg(attributions) +
         where;
}

QString AppLocalizationsZh::calendarExportDone(qint64 todos, const QString& file) const {
  // The file name is appended after the count is filled in, for the same reason as exportDone.
  return QStringLiteral("已导出 %1 个土豆到 ").arg(todos) + file;
}

QString AppLocalizationsZh::backupDone(qint64 bytes, const QString& file) const {
  // The size comes from dataSize. For example, 1536 bytes gives "备份已保存到 " + file + "（1.5 KB）".
  return QStringLiteral("备份已保存到 ") + file + QStringLiteral("（") + dataSize(bytes) + QStringLiteral("）");
}

QString AppLocalizationsZh::syncRefused(int rows) const {
  // For example, 4 gives "服务器拒收：4 条（保留在本机）".
  return QStringLiteral("服务器拒收：%1 条（保留在本机）").arg(rows);
}

}  // namespace qm
