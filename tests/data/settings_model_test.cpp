/*
 * Tests how SettingsRepository turns settings rows into an AppSettings record and back.
 * SettingsStore writes rows with plain SQL, bypassing the repository, then reads them back through
 * load. Each read case compares the result with the default record after the case's own edits.
 * Further tests fix the default values and key order, check that save writes every field after
 * rows already present and round-trips, check raw string keys and the writes signal, and cover
 * copyWith and the OrNull helpers.
 */
#include "data/local/app_database.h"
#include "data/local/daos/settings_dao.h"
#include "data/repositories/settings_repository.h"
#include "support/await.h"
#include "support/env.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qm {
namespace {

using test::asTask;
using test::await;

// Lists the record as key=value pairs in toMap order, used only to explain a failed comparison.
std::string describe(const AppSettings& s) {
  QStringList parts;
  for (const auto& [k, v] : s.toMap()) parts << k + QLatin1Char('=') + v;
  return parts.join(QStringLiteral(", ")).toStdString();
}

// A fresh store with the given settings rows written by plain SQL, read back through the repository.
class SettingsStore {
 public:
  // Each store has its own temporary directory and database, so no rows carry over between stores.
  SettingsStore() : db_(dir_.file(QString::fromLatin1(AppDatabase::fileName))), repo_(SettingsDao(db_)) {}

  // Rows go in with bound parameters, straight into the table, so the repository's own write rules
  // are not involved.
  void put(const QList<QPair<QString, QString>>& rows) {
    await(asTask(db_.run([rows](SQLite::Database& c) {
      for (const auto& [k, v] : rows) {
        SQLite::Statement st(c, "INSERT INTO settings (key, value) VALUES (?, ?)");
        st.bind(1, k.toStdString());
        st.bind(2, v.toStdString());
        st.exec();
      }
    })));
  }
  QStringList storedKeys() {
    return await(asTask(db_.run([](SQLite::Database& c) {
      QStringList keys;
      // Rowid order follows insertion order, which lets a test check the order in which save first
      // wrote each key.
      SQLite::Statement st(c, "SELECT key FROM settings ORDER BY rowid");
      while (st.executeStep()) keys << QString::fromStdString(st.getColumn(0).getString());
      return keys;
    })));
  }
  SettingsRepository& repo() { return repo_; }

 private:
  test::TempDataDir dir_;
  AppDatabase db_;
  SettingsRepository repo_;
};

// expect edits a default AppSettings into the record that load must return. An empty lambda means
// load must give the default record unchanged.
struct ReadCase {
  const char* name;
  QList<QPair<QString, QString>> stored;
  std::function<void(AppSettings&)> expect;  // applied to the default record
};

TEST(SettingsLoad, ReadRules) {
  // Rules the cases fix: an empty or unparsable number falls back to its default, while -1 is
  // kept. A flag is true only for the exact text "true", and forceFocusOnPhaseEnd, true by
  // default, becomes false for any other stored text. The legacy pomodoroCompleteMode value both
  // or notification gives system, but a pomodoroNotifyMode row wins even when empty. Theme names
  // must be lowercase. An empty bell sound falls back to "bell", and empty custom text or break
  // mode reads as absent.
  const QList<ReadCase> cases = {
      {"empty store gives the default record", {}, [](AppSettings&) {}},
      {"unparsable duration", {{"workDuration", "abc"}}, [](AppSettings&) {}},
      {"empty duration", {{"workDuration", ""}}, [](AppSettings&) {}},
      {"parsable duration", {{"workDuration", "50"}}, [](AppSettings& s) { s.workDuration = 50; }},
      {"negative days before",
       {{"timeReminderDaysBefore", "-1"}},
       [](AppSettings& s) { s.timeReminderDaysBefore = -1; }},
      {"flag in capitals is false", {{"bellSoundEnabled", "TRUE"}}, [](AppSettings&) {}},
      {"flag exactly true", {{"autostart", "true"}}, [](AppSettings& s) { s.autostart = true; }},
      {"focus lock switched off",
       {{"forceFocusOnPhaseEnd", "false"}},
       [](AppSettings& s) { s.forceFocusOnPhaseEnd = false; }},
      {"focus lock with other text",
       {{"forceFocusOnPhaseEnd", "yes"}},
       [](AppSettings& s) { s.forceFocusOnPhaseEnd = false; }},
      {"legacy both derives system",
       {{"pomodoroCompleteMode", "both"}},
       [](AppSettings& s) { s.pomodoroNotifyMode = "system"; }},
      {"legacy notification derives system",
       {{"pomodoroCompleteMode", "notification"}},
       [](AppSettings& s) { s.pomodoroNotifyMode = "system"; }},
      {"legacy foreground derives foreground", {{"pomodoroCompleteMode", "foreground"}}, [](AppSettings&) {}},
      {"own row wins over legacy",
       {{"pomodoroNotifyMode", "foreground"}, {"pomodoroCompleteMode", "both"}},
       [](AppSettings&) {}},
      {"empty notify mode is kept, not derived",
       {{"pomodoroNotifyMode", ""}, {"pomodoroCompleteMode", "both"}},
       [](AppSettings& s) { s.pomodoroNotifyMode = ""; }},
      {"empty locale is kept", {{"locale", ""}}, [](AppSettings& s) { s.locale = ""; }},
      {"empty deadline mode is kept", {{"deadlineNotifyMode", ""}}, [](AppSettings& s) { s.deadlineNotifyMode = ""; }},
      {"capitalised theme is system", {{"themeMode", "Dark"}}, [](AppSettings&) {}},
      {"dark theme", {{"themeMode", "dark"}}, [](AppSettings& s) { s.themeMode = ThemeMode::dark; }},
      {"empty sounds fall back to bell",
       {{"workBellSound", ""}, {"breakBellSound", "chime"}},
       [](AppSettings& s) { s.breakBellSound = "chime"; }},
      {"empty custom text is absent", {{"workCompleteTitle", ""}, {"breakNotifyMode", ""}}, [](AppSettings&) {}},
      {"custom text and break mode",
       {{"workCompleteBody", "Done"}, {"breakNotifyMode", "system"}, {"splitNotifyMode", "true"}},
       [](AppSettings& s) {
         s.workCompleteBody = "Done";
         s.breakNotifyMode = "system";
         s.splitNotifyMode = true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store per case keeps rows from one case out of the next.
    SettingsStore store;
    store.put(c.stored);
    AppSettings expected;
    c.expect(expected);
    const AppSettings loaded = await(store.repo().load());
    EXPECT_EQ(loaded, expected) << "loaded:   " << describe(loaded) << "\nexpected: " << describe(expected);
  }
}

// The default record's text form, in the order keys() must report. The two final checks show that
// an absent optional field appears as empty text in toMap.
TEST(SettingsLoad, DefaultRecordValues) {
  const AppSettings d;
  const AppSettings::Entries expected = {
      {"workDuration", "25"},
      {"breakDuration", "5"},
      {"longBreakDuration", "15"},
      {"longBreakInterval", "4"},
      {"bellSoundEnabled", "false"},
      {"use12HourFormat", "false"},
      {"autostart", "false"},
      {"locale", "zh"},
      {"themeMode", "system"},
      {"pomodoroNotifyMode", "foreground"},
      {"breakNotifyMode", ""},
      {"splitNotifyMode", "false"},
      {"deadlineNotifyMode", "system"},
      {"dateOnlyReminderDaysBefore", "0"},
      {"dateOnlyReminderHour", "9"},
      {"timeReminderDaysBefore", "0"},
      {"timeReminderMinutesBefore", "30"},
      {"migrationV1Done", "false"},
      {"migrationV2Done", "false"},
      {"workBellSound", "bell"},
      {"breakBellSound", "bell"},
      {"workCompleteTitle", ""},
      {"workCompleteBody", ""},
      {"breakCompleteTitle", ""},
      {"breakCompleteBody", ""},
      {"forceFocusOnPhaseEnd", "true"},
  };
  EXPECT_TRUE(d.toMap() == expected) << describe(d);
  QStringList keys;
  for (const auto& e : expected) keys << e.first;
  EXPECT_EQ(AppSettings::keys(), keys);
  EXPECT_FALSE(d.breakNotifyMode.has_value());
  EXPECT_FALSE(d.workCompleteTitle.has_value());
}

// The store starts with a key that is no field and a legacy key. Loading derives
// pomodoroNotifyMode system from the legacy key, and the test then edits four fields before
// saving.
TEST(SettingsSave, WritesEveryFieldInOrderAndRoundTrips) {
  SettingsStore store;
  store.put({{"timer_phase", "work"}, {"pomodoroCompleteMode", "both"}});
  AppSettings s = await(store.repo().load());
  ASSERT_EQ(s.pomodoroNotifyMode, "system");  // derived from the legacy key
  s = s.copyWith({.workDuration = 40,
                  .themeMode = ThemeMode::light,
                  .workCompleteTitle = QStringLiteral("Tomato!"),
                  .forceFocusOnPhaseEnd = false});
  await(store.repo().save(s));

  // Rows already present keep their first place, and every field key follows in keys() order.
  QStringList expectedKeys{"timer_phase", "pomodoroCompleteMode"};
  expectedKeys << AppSettings::keys();
  EXPECT_EQ(store.storedKeys(), expectedKeys);
  // An absent custom text is saved as empty text, and reloading turns it back into an absent
  // field.
  EXPECT_EQ(await(store.repo().getString("breakCompleteTitle")), std::optional<QString>(""));
  EXPECT_EQ(await(store.repo().getString("pomodoroNotifyMode")), std::optional<QString>("system"));
  // Save leaves the legacy row and the unknown row as they were.
  EXPECT_EQ(await(store.repo().getString("pomodoroCompleteMode")), std::optional<QString>("both"));
  EXPECT_EQ(await(store.repo().getString("timer_phase")), std::optional<QString>("work"));

  const AppSettings again = await(store.repo().load());
  EXPECT_EQ(again, s) << describe(again);
  EXPECT_FALSE(again.forceFocusOnPhaseEnd);
  EXPECT_FALSE(again.breakCompleteTitle.has_value());
  EXPECT_FALSE(again.breakCompleteTitleOrNull().has_value());
}

// getString and setString work on any key, including ones that are no field. An empty value counts
// as present.
TEST(SettingsRepository, RawKeysAndWritesSignal) {
  SettingsStore store;
  int writes = 0;
  QObject::connect(&store.repo(), &SettingsRepository::writes, [&writes] { ++writes; });
  EXPECT_EQ(await(store.repo().getString("_auth_cached_user_id")), std::nullopt);
  await(store.repo().setString("_auth_cached_user_id", ""));
  EXPECT_EQ(await(store.repo().getString("_auth_cached_user_id")), std::optional<QString>(""));
  // The writes signal may arrive later than the call returns, so the test waits for exactly one
  // emission.
  EXPECT_TRUE(test::waitUntil([&writes] { return writes == 1; }));
  // Raw keys are no fields: a load ignores them.
  EXPECT_EQ(await(store.repo().load()), AppSettings());
}

// copyWith changes only the fields it is given. Passing breakCompleteBody as nullopt clears that
// field instead of leaving it alone, and an empty argument returns an equal record.
TEST(AppSettingsCopy, ReplacesGivenFieldsOnly) {
  AppSettings base = AppSettings::fromMap({{"breakNotifyMode", "system"},
                                           {"splitNotifyMode", "true"},
                                           {"breakCompleteBody", "Back to work"},
                                           {"locale", "en"}});
  const AppSettings changed = base.copyWith({.workDuration = 30, .breakCompleteBody = std::nullopt});
  AppSettings expected = base;
  expected.workDuration = 30;
  expected.breakCompleteBody.reset();
  EXPECT_EQ(changed, expected) << describe(changed);
  EXPECT_EQ(changed.breakNotifyMode, std::optional<QString>("system"));
  EXPECT_TRUE(changed.splitNotifyMode);
  EXPECT_EQ(base.copyWith({}), base);
}

// Each OrNull helper turns an absent or empty text into nullopt and returns a non-empty text as it
// is.
TEST(AppSettingsCopy, OrNullConveniences) {
  struct Case {
    std::optional<QString> stored;
    std::optional<QString> expected;
  };
  const Case cases[] = {{std::nullopt, std::nullopt}, {QString(""), std::nullopt}, {QString("Hi"), QString("Hi")}};
  for (const auto& c : cases) {
    AppSettings s;
    // The chained assignment gives all four custom texts the same stored value.
    s.workCompleteTitle = s.workCompleteBody = s.breakCompleteTitle = s.breakCompleteBody = c.stored;
    EXPECT_EQ(s.workCompleteTitleOrNull(), c.expected);
    EXPECT_EQ(s.workCompleteBodyOrNull(), c.expected);
    EXPECT_EQ(s.breakCompleteTitleOrNull(), c.expected);
    EXPECT_EQ(s.breakCompleteBodyOrNull(), c.expected);
  }
}

}  // namespace
}  // namespace qm
