/*
 * Checks the application string tables. Every fixed key must be non-empty in both languages, and a
 * sample must match exactly, including punctuation. Texts that take counts, labels, dates and
 * sizes are built per language. Tables are chosen by language code or QLocale, and an unsupported
 * one raises an error that quotes its name. Fixed keys come from the
 * QM_APP_LOCALIZATIONS_FIXED_KEYS X-macro, so the completeness test follows the key list without a
 * hand-kept copy.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QDate>

#include <functional>
#include <stdexcept>
#include <string>

namespace qm {
namespace {

using FixedKey = QString (AppLocalizations::*)() const;

// Pairs a key's stringified name, used only in failure messages, with a pointer to its accessor.
struct NamedKey {
  const char* name;
  FixedKey key;
};

// Expands once per key listed by the X-macro. The trailing comma is harmless inside the braced
// initializer.
#define QM_KEY_ENTRY(name) NamedKey{#name, &AppLocalizations::name},
const NamedKey kFixedKeys[] = {QM_APP_LOCALIZATIONS_FIXED_KEYS(QM_KEY_ENTRY)};
#undef QM_KEY_ENTRY

TEST(AppLocalizations, EveryFixedKeyHasTextInBothTables) {
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  for (const auto& [name, key] : kFixedKeys) {
    // Text is trimmed first, so a whitespace-only entry counts as empty. The accessor is called
    // through the member pointer on each table.
    EXPECT_FALSE(((*en).*key)().trimmed().isEmpty()) << "en " << name;
    EXPECT_FALSE(((*zh).*key)().trimmed().isEmpty()) << "zh " << name;
  }
}

// A sample that carries the punctuation most easily typed wrong: full-width marks, ellipses, middle
// dots, straight quotes inside a text, and the keys that must repeat another key's text.
TEST(AppLocalizations, FixedTextsAreExact) {
  struct Case {
    FixedKey key;
    const char* en;
    const char* zh;
  };
  // Some expected texts repeat across keys, such as both cancel keys giving "Cancel"/"取消". Both
  // language names read the same in either table.
  const Case cases[] = {
      {&AppLocalizations::delete_, "Delete", "删除"},
      {&AppLocalizations::confirmCap, "OK", "确定"},
      {&AppLocalizations::attributionNeedSelect, "Pick the todo this tomato belongs to, or tap \"No todo\".",
       "请先选择这个番茄归属的土豆,或点「不属于任何土豆」"},
      {&AppLocalizations::addTaskHint, "Plant a todo, press Enter to add", "埋一个土豆，回车添加"},
      {&AppLocalizations::reminderDaysCustom, "Custom…", "自定义…"},
      {&AppLocalizations::workBellPicker, "Work bell timbre", "番茄完成铃声 · 音色"},
      {&AppLocalizations::customGrainPickPrompt,
       "Pick how you want to slice the custom range:", "选择你想看的自定义粒度："},
      {&AppLocalizations::leaderboardRefreshHint, "Refreshes every minute · tap to refresh now",
       "排行榜每分钟刷新一次，点这里立即刷新"},
      {&AppLocalizations::leaderboardTopCountries, "Top 3 countries (per-capita)", "Top3 国家（按人均）"},
      {&AppLocalizations::langEn, "English", "English"},
      {&AppLocalizations::langZh, "简体中文", "简体中文"},
      {&AppLocalizations::scheduleCancel, "Cancel", "取消"},
      {&AppLocalizations::quickAddCancel, "Cancel", "取消"},
      {&AppLocalizations::taskEditorAdd, "Plant", "埋下"},
      {&AppLocalizations::abandonWorkConfirm, "Cancel pomodoro", "确认取消"},
      {&AppLocalizations::detailSelectDone, "Done", "取消"},
      {&AppLocalizations::workCompleteDefaultTitle, "Tomato's ripe! 🍅", "番茄成熟了 🍅"},
  };
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  for (const auto& c : cases) {
    // Expected strings are raw UTF-8, so they are decoded before comparison.
    EXPECT_EQ(((*en).*c.key)(), QString::fromUtf8(c.en));
    EXPECT_EQ(((*zh).*c.key)(), QString::fromUtf8(c.zh));
  }
}

TEST(AppLocalizations, KeysWithArguments) {
  struct Case {
    const char* what;
    // A generic lambda per case lets one table of cases call accessors with different signatures.
    std::function<QString(const AppLocalizations&)> text;
    const char* en;
    const char* zh;
  };
  // English picks singular or plural per count, with 1 singular and 0 plural. exportDone chooses
  // each of its four nouns separately. backupDone shows bytes below a kilobyte: 49152 is 48 ×
  // 1024, giving 48.0 KB, and 1258291 over 1048576 rounds to 1.2 MB. Path and label arguments are
  // inserted as given, so a "%1" inside them survives.
  const Case cases[] = {
      {"counters", [](auto& t) { return t.pomodoroCounters(3, 1234); }, "#3 today · #1234 in basket",
       "今日第 3 个 · 仓库第 1234 个"},
      {"completed one", [](auto& t) { return t.todayCompletedCount(1); }, "1 pomodoro completed today",
       "今日已完成 1 个番茄"},
      {"completed zero", [](auto& t) { return t.todayCompletedCount(0); }, "0 pomodoros completed today",
       "今日已完成 0 个番茄"},
      {"days 0", [](auto& t) { return t.reminderDaysNBefore(0); }, "0 days before", "提前 0 天"},
      {"days 1", [](auto& t) { return t.reminderDaysNBefore(1); }, "1 day before", "提前 1 天"},
      {"days 2", [](auto& t) { return t.reminderDaysNBefore(2); }, "2 days before", "提前 2 天"},
      {"minutes", [](auto& t) { return t.minutesLabel(25); }, "25 min", "25 分钟"},
      {"pomodoro minutes", [](auto& t) { return t.pomodoroMinutes(25); }, "25-min pomodoro", "番茄 25 分钟"},
      {"harvest one", [](auto& t) { return t.todayHarvestSummary(1, 1); }, "Today: 1 tomato, 1 todo",
       "今日收获 1 个番茄，1 个土豆"},
      {"harvest other", [](auto& t) { return t.todayHarvestSummary(0, 3); }, "Today: 0 tomatoes, 3 todos",
       "今日收获 0 个番茄，3 个土豆"},
      {"delete sessions", [](auto& t) { return t.confirmDeleteSelectedMsg(2); },
       "Delete 2 selected pomodoro record(s)?", "删除选中的 2 个番茄记录？"},
      {"delete days", [](auto& t) { return t.confirmDeleteDaysMsg(3, 7); }, "Delete 3 day(s), 7 pomodoro record(s)?",
       "删除选中的 3 天，共 7 个番茄记录？"},
      {"delete one todo", [](auto& t) { return t.confirmDeleteTasksMsg(1); }, "Delete 1 selected todo?",
       "删除选中的 1 个土豆？"},
      {"delete todos", [](auto& t) { return t.confirmDeleteTasksMsg(4); }, "Delete 4 selected todos?",
       "删除选中的 4 个土豆？"},
      {"manual login", [](auto& t) { return t.manualLoginText(QStringLiteral("https://x.org/auth.html?a=%1")); },
       "Could not open browser — please visit https://x.org/auth.html?a=%1 manually",
       "无法打开浏览器，请手动访问 https://x.org/auth.html?a=%1"},
      {"reopen one todo", [](auto& t) { return t.confirmUncompleteTasksMsg(1); }, "Mark 1 todo as not done?",
       "取消选中的 1 个土豆的完成状态？"},
      {"reopen todos", [](auto& t) { return t.confirmUncompleteTasksMsg(0); }, "Mark 0 todos as not done?",
       "取消选中的 0 个土豆的完成状态？"},
      // A label is text: placeholders inside it are never expanded.
      {"detail title", [](auto& t) { return t.rangeDetailSheetTitle(QStringLiteral("%1 → %2")); }, "Details · %1 → %2",
       "详情 · %1 → %2"},
      {"tag title", [](auto& t) { return t.periodTagTitle(QStringLiteral("X")); }, "X tag distribution", "X标签分布"},
      {"ranking title", [](auto& t) { return t.potatoRankingTitle(QStringLiteral("X")); }, "Top 10 todos (X)",
       "X土豆排行 Top10"},
      {"this week", [](auto& t) { return t.thisWeekRange(QDate(2026, 3, 2), QDate(2026, 3, 8)); },
       "This week (3/2 – 3/8)", "本周（3/2 - 3/8）"},
      {"long date", [](auto& t) { return t.formatLongDate(QDate(2026, 3, 7)); }, "3/7/2026", "2026/3/7"},
      {"rank added", [](auto& t) { return t.rankAddedAt(QDateTime(QDate(2026, 3, 7), QTime(9, 5))); },
       "Added 3/7 09:05", "添加 3/7 09:05"},
      {"rank completed", [](auto& t) { return t.rankCompletedAt(QDateTime(QDate(2026, 12, 31), QTime(21, 40))); },
       "Completed 12/31 21:40", "完成 12/31 21:40"},
      {"country one user", [](auto& t) { return t.leaderboardCountryStats(1, 12.34); }, "1 user · 12.3 🍅/person",
       "1 人 · 人均 12.3 🍅"},
      {"country users", [](auto& t) { return t.leaderboardCountryStats(3, 4); }, "3 users · 4.0 🍅/person",
       "3 人 · 人均 4.0 🍅"},
      {"per day", [](auto& t) { return t.leaderboardAvgPerDay(2.04); }, "(2.0/day)", "(2.0/天)"},
      {"export", [](auto& t) { return t.exportDone(3, 1204, 1, 0, QStringLiteral("/x/%1")); },
       "Exported 3 files (1204 todos, 1 pomodoro, 0 attributions) to /x/%1",
       "已导出 3 个文件（1204 个土豆、1 个番茄、0 条归属）到 /x/%1"},
      {"export one file", [](auto& t) { return t.exportDone(1, 1, 2, 1, QStringLiteral("/x/e.json")); },
       "Exported 1 file (1 todo, 2 pomodoros, 1 attribution) to /x/e.json",
       "已导出 1 个文件（1 个土豆、2 个番茄、1 条归属）到 /x/e.json"},
      {"calendar", [](auto& t) { return t.calendarExportDone(5, QStringLiteral("/x/q.ics")); },
       "Exported 5 todos to /x/q.ics", "已导出 5 个土豆到 /x/q.ics"},
      {"backup bytes", [](auto& t) { return t.backupDone(512, QStringLiteral("/b")); }, "Backup saved to /b (512 B)",
       "备份已保存到 /b（512 B）"},
      {"backup KB", [](auto& t) { return t.backupDone(49152, QStringLiteral("/b")); }, "Backup saved to /b (48.0 KB)",
       "备份已保存到 /b（48.0 KB）"},
      {"backup MB", [](auto& t) { return t.backupDone(1258291, QStringLiteral("/b")); }, "Backup saved to /b (1.2 MB)",
       "备份已保存到 /b（1.2 MB）"},
  };
  // Tables are fetched after the cases are built. The lambdas only take a table when they are
  // called.
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  for (const auto& c : cases) {
    EXPECT_EQ(c.text(*en), QString::fromUtf8(c.en)) << c.what;
    EXPECT_EQ(c.text(*zh), QString::fromUtf8(c.zh)) << c.what;
  }
}

// A region suffix written with an underscore or a hyphen still resolves to its base language.
TEST(AppLocalizations, TablesAreChosenByLanguage) {
  struct Case {
    QString code;
    const char* localeName;
  };
  const Case cases[] = {
      {QStringLiteral("en"), "en"},
      {QStringLiteral("zh"), "zh"},
      {QStringLiteral("zh_CN"), "zh"},
      {QStringLiteral("en-US"), "en"},
  };
  for (const auto& c : cases) {
    const auto table = appStringsFor(c.code);
    EXPECT_EQ(table->localeName(), QLatin1String(c.localeName)) << c.code.toStdString();
  }
  EXPECT_EQ(appStringsFor(QStringLiteral("zh"))->tabPotato(), QStringLiteral("土豆"));
  EXPECT_EQ(appStringsFor(QStringLiteral("en"))->tabPotato(), QStringLiteral("Todo"));

  // A QLocale is matched on its language alone, so Taiwan maps to zh and the United Kingdom to en.
  EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::Chinese, QLocale::Taiwan))->localeName(), QStringLiteral("zh"));
  EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::English, QLocale::UnitedKingdom))->localeName(),
            QStringLiteral("en"));
  EXPECT_TRUE(isSupportedLocale(QLocale(QLocale::Chinese, QLocale::China)));
  EXPECT_FALSE(isSupportedLocale(QLocale(QLocale::French, QLocale::France)));
  // The supported list is compared in order: zh_CN first, then en_US.
  EXPECT_EQ(supportedLocales(), (QList<QLocale>{QLocale(QStringLiteral("zh_CN")), QLocale(QStringLiteral("en_US"))}));
}

TEST(AppLocalizations, UnsupportedLocaleIsAnErrorNamingIt) {
  // Passes only if the lookup throws std::invalid_argument whose message contains the name in
  // double quotes. A lookup that returns normally is reported as a failure.
  const auto expectNamed = [](const std::function<void()>& lookup, const std::string& name) {
    try {
      lookup();
      ADD_FAILURE() << "no error for " << name;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find('"' + name + '"'), std::string::npos) << e.what();
    }
  };
  expectNamed([] { appStringsFor(QStringLiteral("fr")); }, "fr");
  // Matching is case-sensitive: "EN" is rejected, and an empty code is rejected with empty quotes
  // in the message.
  expectNamed([] { appStringsFor(QStringLiteral("EN")); }, "EN");
  expectNamed([] { appStringsFor(QString()); }, "");
  // For a QLocale the message quotes its full language_REGION name.
  expectNamed([] { lookupAppLocalizations(QLocale(QLocale::French, QLocale::France)); }, "fr_FR");
}

}  // namespace
}  // namespace qm
