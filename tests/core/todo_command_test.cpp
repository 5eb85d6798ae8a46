#include "cli/todo_command.h"
#include "base/run_to_completion.h"
#include "data/local/app_database.h"
#include "data/local/daos/task_dao.h"
#include "data/local/sql.h"
#include "data/models/repeat_rules.h"
#include "features/widget/widget_actions.h"
#include "support/await.h"
#include "support/env.h"
#include "support/store_fixtures.h"
#include "support/task_fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;

// Exit status and captured streams of one command. The tests expect 2 for usage errors and 1 for
// bad values or failed lookups.
struct Result {
  int code;
  QString out;
  QString err;
};

class TodoCommandTest : public ::testing::Test {
 protected:
  Result todo(const QStringList& args) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code = runTodoCommand(args, db, outStream, errStream);
    return {code, out, err};
  }
  // Adds a task and returns its full id.
  QString add(const QStringList& args) {
    const Result r = todo(QStringList{"add"} + args);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The second space-separated field of the add output is taken as the short id.
    const QString shortId = r.out.section(' ', 1, 1);
    for (const auto& t : rows())
      if (t.id.startsWith(shortId) && !t.isTemplate) return t.id;
    ADD_FAILURE() << "no row for " << r.out.toStdString();
    return {};
  }
  QList<Task> rows() {
    return await(test::asTask(
        db.run([](SQLite::Database& c) { return sql::selectRecords<Task>(c, QStringLiteral("ORDER BY rowid")); })));
  }
  Task row(const QString& id) { return await(dao.getById(id)).value(); }

  // Members are built in declaration order: the zone first, then the directory, clock and database
  // file inside that directory, and the dao over the database.
  test::ScopedTimeZone tz{"America/Los_Angeles"};
  test::TempDataDir dir;
  // 12:00 UTC is 04:00 in Los Angeles (UTC-8 until 2025-03-09), so the local "today" is Wednesday
  // 2025-03-05.
  FakeClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
  AppDatabase db{dir.file(QStringLiteral("quillmere_db.sqlite")), clock};
  TaskDao dao{db};
};

TEST_F(TodoCommandTest, AddListDoneUndoRemove) {
  // The tags are stripped from the title, and the duplicate "#Travel #travel" is kept once in
  // lower case, giving "travel,2025-q1".
  const QString trip = add({"Plan trip #Travel #travel #2025-q1"});
  EXPECT_EQ(row(trip).title, "Plan trip");
  EXPECT_EQ(row(trip).tags, QString("travel,2025-q1"));
  // The parent is given by a six-character id prefix.
  const QString pack = add({"Pack", "#bags", "--parent", trip.left(6)});
  EXPECT_EQ(row(pack).parentId, trip);
  EXPECT_FALSE(row(pack).tags);
  // --date stores a date-only deadline, while --deadline takes a date and a local time.
  const QString bank = add({"Call bank", "--date", "2025-03-07"});
  EXPECT_EQ(row(bank).deadline, test::calendarDate(2025, 3, 7));
  const QString standup = add({"Standup", "--deadline", "2025-03-06 09:30"});
  EXPECT_EQ(row(standup).deadline, test::localTime(2025, 3, 6, 9, 30));

  const Result plain = todo({"list"});
  EXPECT_EQ(plain.code, 0);
  // Each row is an 8-character id, two spaces, then the title, tags and deadline. A subtask is
  // indented two spaces under its parent, and rows follow creation order.
  EXPECT_EQ(plain.out, trip.left(8) + "  Plan trip  #travel #2025-q1\n" +  //
                           "  " + pack.left(8) + "  Pack\n" +              //
                           bank.left(8) + "  Call bank  2025-03-07\n" +    //
                           standup.left(8) + "  Standup  2025-03-06 09:30\n");

  const Result json = todo({"list", "--json"});
  ASSERT_EQ(json.code, 0);
  const QJsonArray list = QJsonDocument::fromJson(json.out.toUtf8()).array();
  // Three entries, because the subtask is nested under its parent and not listed at the top level.
  ASSERT_EQ(list.size(), 3);
  const QJsonObject first = list[0].toObject();
  EXPECT_EQ(first["id"].toString(), trip);
  EXPECT_EQ(first["title"].toString(), "Plan trip");
  EXPECT_EQ(first["tags"].toArray(), (QJsonArray{"travel", "2025-q1"}));
  EXPECT_TRUE(first["deadline"].isNull());
  EXPECT_FALSE(first["isPinned"].toBool());
  ASSERT_EQ(first["subtasks"].toArray().size(), 1);
  EXPECT_EQ(first["subtasks"][0]["title"].toString(), "Pack");
  EXPECT_EQ(first["subtasks"][0]["subtasks"].toArray().size(), 0);
  // A date-only deadline is midnight UTC with a flag. 09:30 at UTC-8 becomes 17:30Z.
  EXPECT_EQ(list[1]["deadline"].toString(), "2025-03-07T00:00:00Z");
  EXPECT_TRUE(list[1]["deadlineIsDateOnly"].toBool());
  EXPECT_EQ(list[2]["deadline"].toString(), "2025-03-06T17:30:00Z");
  EXPECT_FALSE(list[2]["deadlineIsDateOnly"].toBool());

  // A four-character prefix is enough while it matches one task.
  EXPECT_EQ(todo({"done", bank.left(4)}).code, 0);
  EXPECT_TRUE(row(bank).isCompleted);
  EXPECT_FALSE(todo({"list"}).out.contains("Call bank"));
  EXPECT_EQ(todo({"undo", bank}).code, 0);
  EXPECT_FALSE(row(bank).isCompleted);
  EXPECT_TRUE(todo({"list"}).out.contains("Call bank"));

  // Finishing a parent from the command line finishes its open subtasks too.
  EXPECT_EQ(todo({"done", trip}).out, "Done " + trip.left(8) + "  Plan trip (and 1 open subtask)\n");
  EXPECT_TRUE(row(pack).isCompleted);

  // rm only sets deletedAt; the row stays in the table.
  EXPECT_EQ(todo({"rm", standup.left(5)}).code, 0);
  EXPECT_TRUE(row(standup).deletedAt);
  // Only the bank task is left: trip and pack are done and standup is removed.
  EXPECT_EQ(todo({"list"}).out, bank.left(8) + "  Call bank  2025-03-07\n");
}

TEST_F(TodoCommandTest, RepeatingTasks) {
  // The days "5,1,3,3" are deduplicated and sorted into [1,3,5] in the template's repeatConfig.
  const QString gym = add({"Gym", "--repeat", "weekly", "--days", "5,1,3,3"});
  const Task first = row(gym);
  EXPECT_EQ(row(*first.repeatTemplateId).repeatConfig,
            QString(R"({"days":[1,3,5],"lunarMonth":null,"lunarDay":null})"));
  // The first occurrence falls on the creation day because Wednesday (3) is in the list.
  EXPECT_EQ(first.deadline, test::calendarDate(2025, 3, 5));  // a Wednesday
  EXPECT_EQ(todo({"done", gym}).code, 0);
  // Completing Wednesday's occurrence creates Friday's, whose id is derived from the template id
  // and the date.
  const QString friday = repeat::instanceId(*first.repeatTemplateId, test::calendarDate(2025, 3, 7));
  EXPECT_EQ(todo({"list"}).out, friday.left(8) + "  Gym  2025-03-07\n");
}

// A completion that never got its next occurrence (an older release, or a process cut off) is
// repaired by completing again: "todo done" retries the generation, once.
TEST_F(TodoCommandTest, DoneAgainGivesAStrandedRepeatingTaskItsNextOccurrence) {
  const QString gym = add({"Gym", "--repeat", "daily"});
  const QString templateId = *row(gym).repeatTemplateId;
  // A raw UPDATE marks the task done at 1741176000 (2025-03-05 12:00 UTC) without generating the
  // next occurrence, which reproduces a stranded completion.
  await(test::asTask(db.run([gym](SQLite::Database& c) {
    sql::execute(c, QStringLiteral("UPDATE tasks SET is_completed = 1, completed_at = 1741176000 WHERE id = ?"), {gym});
  })));
  const Task stranded = row(gym);
  // The list is empty: the only instance is done and no next one exists.
  EXPECT_TRUE(todo({"list"}).out.isEmpty());

  const QString next = repeat::instanceId(templateId, test::calendarDate(2025, 3, 6));
  const Result again = todo({"done", gym});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "Already done: " + gym.left(8) + "  Gym\nAdded the next occurrence " + next.left(8) + "  Gym\n");
  EXPECT_EQ(row(gym).completedAt, stranded.completedAt);  // the completion itself is kept as it was
  EXPECT_EQ(todo({"list"}).out, next.left(8) + "  Gym  2025-03-06\n");

  // The next occurrence now exists, so a further done only reports that the task is already done.
  EXPECT_EQ(todo({"done", gym}).out, "Already done: " + gym.left(8) + "  Gym\n");  // nothing missing any more
}

// "--" ends the options; plain listing shows control characters as escapes, never raw.
TEST_F(TodoCommandTest, DoubleDashAndControlCharactersInTitles) {
  // "--" ends option parsing, so "--literal" becomes the title.
  const QString literal = add({"--", "--literal"});
  EXPECT_EQ(row(literal).title, "--literal");
  // The title holds ESC, a newline and U+2028, all of which could break or spoof terminal output.
  const QString hostile = add({QStringLiteral("red\x1b[31m alert\nfake row\u2028x")});
  const Result plain = todo({"list"});
  EXPECT_EQ(plain.code, 0);
  EXPECT_FALSE(plain.out.contains(QChar(0x1b)));
  EXPECT_FALSE(plain.out.contains(QChar(0x2028)));
  // Two lines for two tasks: the newline inside the title is escaped instead of starting a new
  // row.
  EXPECT_EQ(plain.out.count('\n'), 2) << plain.out.toStdString();  // one row per task
  EXPECT_TRUE(plain.out.contains(hostile.left(8) + "  red\\x1b[31m alert\\nfake row\\u2028x\n"))
      << plain.out.toStdString();
  const QJsonArray json = QJsonDocument::fromJson(todo({"list", "--json"}).out.toUtf8()).array();
  // Index 1 is the second task added; JSON output keeps the raw title.
  EXPECT_EQ(json[1]["title"].toString(), row(hostile).title);  // JSON carries the title as it is
}

TEST_F(TodoCommandTest, ErrorsWriteNothing) {
  const QString parent = add({"parent"});
  // Two stored rows share the prefix "abcd", so the "done abcd" case below is ambiguous.
  for (const char* id : {"abcd1111-0000-4000-8000-000000000000", "abcd2222-0000-4000-8000-000000000000"})
    await(dao.upsert(test::taskRow(QString::fromLatin1(id))));
  const QString series = add({"series", "--repeat", "daily"});
  const QString templateId = *row(series).repeatTemplateId;
  // Snapshot taken before the failing commands; it is compared with the rows after them, to show
  // that none wrote anything.
  const QList<Task> before = rows();

  struct Case {
    QStringList args;
    int code;
    QString message;
  };
  const Case cases[] = {
      {{}, 2, "Missing command"},
      {{"frobnicate"}, 2, "Unknown command: frobnicate"},
      {{"add"}, 2, "Missing task text"},
      {{"add", "  "}, 2, "Missing task text"},
      {{"add", "x", "--color", "red"}, 2, "Unknown option: --color"},
      {{"add", "x", "--date"}, 2, "Option --date needs a value"},
      {{"add", "x", "--date", "2025-03-05", "--date", "2025-03-06"}, 2, "Option given twice: --date"},
      {{"add", "x", "--date", "2025-03-05", "--deadline", "2025-03-05 10:00"}, 2, "either --deadline or --date"},
      {{"add", "x", "--date", "2025-02-30"}, 1, "Invalid date: \"2025-02-30\""},
      {{"add", "x", "--date", "tomorrow"}, 1, "Invalid date"},
      {{"add", "x", "--deadline", "2025-03-05"}, 1, "Invalid deadline"},
      {{"add", "x", "--deadline", "2025-03-05 24:00"}, 1, "Invalid deadline"},
      {{"add", "x", "--deadline", "2025-03-09 02:30"}, 1, "does not exist in the local time zone"},  // skipped hour
      {{"add", "x", "--date", "0000-01-01"}, 1, "Invalid date"},
      {{"add", "x", "--date", "10000-01-01"}, 1, "Invalid date"},
      // 23:00 in Los Angeles is already the year 10000 in UTC.
      {{"add", "x", "--deadline", "9999-12-31 23:00"}, 1, "must lie between 0001-01-01 and 9999-12-31"},
      {{"add", "x", "--repeat", "hourly"}, 1, "Unknown repeat type: \"hourly\""},
      {{"add", "x", "--days", "1,3"}, 2, "--days needs --repeat weekly or --repeat monthly"},
      {{"add", "x", "--repeat", "weekly", "--days", "1,8"}, 1, "Invalid --days"},
      {{"add", "x", "--repeat", "monthly", "--days", "1,,2"}, 1, "Invalid --days"},
      {{"add", "x", "--repeat", "daily", "--parent", parent},
       1,
       "Sub-tasks cannot repeat independently — repeats are parent-only. parentId=" + parent},
      {{"add", "x", "--parent", "ffffffff"}, 1, "No task with id \"ffffffff\""},
      {{"done"}, 2, "Missing task id"},
      {{"done", parent, "extra"}, 2, "Too many arguments"},
      {{"done", "abc"}, 1, "too short"},
      {{"done", "abcd"}, 1, "ambiguous: it matches 2 tasks (abcd1111, abcd2222)"},
      {{"undo", "0000-not-there"}, 1, "No task with id"},
      {{"rm", templateId}, 1, "No task with id"},  // the hidden carrier of a rule is not a task to remove
      {{"list", "extra"}, 2, "Unexpected argument: extra"},
      {{"list", "--json=yes"}, 2, "Option --json takes no value"},
  };
  // Every failure must give its exit code, exactly one error line and nothing on stdout.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = todo(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << "one message line";
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
  EXPECT_EQ(rows(), before);
}

// A damaged store stops the command line: every command exits non-zero with what --check says about
// the file, and nothing is written into it. Here the damage lies where `list` and `add` alone would
// not look (pages of the other tables and indexes); the quick check at open finds it.
TEST_F(TodoCommandTest, ADamagedStoreIsRefusedWithTheCheckMessage) {
  // Many rows, so the file has pages beyond those that list and add read.
  test::insertPlainTasks(db, 400);
  // The store is closed so the damage is made to a closed file and the next command has to open it
  // again.
  db.close();
  const QString path = dir.file(QStringLiteral("quillmere_db.sqlite"));
  test::damagePages(path, 3, 4);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // A byte snapshot, so the check at the end shows that the file was not written.
  const QByteArray before = file.readAll();
  file.close();

  for (const QStringList& args : {QStringList{"list"}, QStringList{"add", "one more"}, QStringList{"list", "--json"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Result r = todo(args);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // The message names the file in the platform's native path form.
    EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(path))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("The file was not changed."))) << r.err.toStdString();
  }
  // Closes the store the commands reopened before the bytes are compared again.
  db.close();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

// Damage the quick check at open cannot see: an index that disagrees with its table (here two indexes
// swapped their pages). `--check` calls it damaged, so every command that writes refuses it with the
// check's words and writes nothing, the widget's included; reading (`list`) is still allowed.
TEST_F(TodoCommandTest, AStoreWhoseIndexDisagreesWithItsTableIsNotWritten) {
  const QString id = add({"first"});
  add({"second"});
  db.close();
  const QString path = dir.file(QStringLiteral("quillmere_db.sqlite"));
  {
    // With writable_schema on, the root pages of two indexes are swapped, so each index points at
    // the other's tree while every page stays well formed.
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    const auto rootOf = [&](const char* index) {
      SQLite::Statement q(raw, "SELECT rootpage FROM sqlite_master WHERE name = ?");
      q.bind(1, index);
      q.executeStep();
      return q.getColumn(0).getInt();
    };
    const int tasksIndex = rootOf("idx_tasks_deleted_at");
    const int sessionsIndex = rootOf("idx_sessions_started_at");
    raw.exec("PRAGMA writable_schema = ON");
    raw.exec("UPDATE sqlite_master SET rootpage = " + std::to_string(sessionsIndex) +
             " WHERE name = 'idx_tasks_deleted_at'");
    raw.exec("UPDATE sqlite_master SET rootpage = " + std::to_string(tasksIndex) +
             " WHERE name = 'idx_sessions_started_at'");
    raw.exec("PRAGMA writable_schema = OFF");
  }
  {
    // A new connection loads the changed schema: quick_check still passes while integrity_check
    // fails.
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READONLY);  // reads the changed schema
    ASSERT_EQ(raw.execAndGet("PRAGMA quick_check").getString(), "ok");
    ASSERT_NE(raw.execAndGet("PRAGMA integrity_check").getString(), "ok");
  }
  const auto bytes = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = bytes();

  for (const QStringList& args : {QStringList{"add", "third"}, QStringList{"done", id}, QStringList{"rm", id}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    // A fresh AppDatabase for each command, so each one opens and checks the file itself.
    AppDatabase store(path, clock);
    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_EQ(runTodoCommand(args, store, o, e), 1);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("failed the integrity check"))) << err.toStdString();
  }
  QString error;
  // The widget's background path must also refuse the store with a non-zero result.
  EXPECT_NE(
      runToCompletion(runWidgetInBackground(QStringLiteral("quillmere://toggle_timer"), dir.path(), clock, &error)), 0);
  EXPECT_EQ(bytes(), before);

  AppDatabase reader(path, clock);
  QString out, err;
  QTextStream o(&out), e(&err);
  // Reading stays allowed on this store.
  EXPECT_EQ(runTodoCommand({"list"}, reader, o, e), 0) << err.toStdString();
}

}  // namespace
}  // namespace qm
