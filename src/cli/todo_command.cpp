#include "cli/todo_command.h"

#include "base/run_to_completion.h"

#include "core/store_check.h"
#include "data/local/app_database.h"
#include "data/local/encoding.h"
#include "data/repositories/reminders.h"
#include "data/repositories/tags.h"
#include "data/repositories/task_repository.h"
#include "data/sync/auth_service.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace qm {
namespace {

// Exit code of a command that could not be carried out, and the starting value of `code` in
// runTodoCommand.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Returned when the write path threw StoreDamagedError but the store check run afterwards reports
// nothing wrong; otherwise the check's own code is passed on.
constexpr int kDamaged = 2;  // as --check for a file it refuses
// Ids in every printed line are cut to this many characters. That is more than kMinPrefix, so a
// printed id can be typed back to done, undo or rm as long as it stays unique.
constexpr qsizetype kShortId = 8;
// Shortest token resolve() accepts; "ab1" is refused before the store is queried.
constexpr qsizetype kMinPrefix = 4;

// The command line is wrong: exit code 2.
class UsageError final : public std::runtime_error {
 public:
  // The message goes through toStdString (UTF-8), and runTodoCommand reads what() back with
  // fromUtf8, so non-ASCII text in titles or ids survives the round trip.
  explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The command cannot be carried out (unknown id, bad value): exit code 1.
class CommandError final : public std::runtime_error {
 public:
  explicit CommandError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Printed only for `help` and `--help`; usage errors just point to it.
const QString kUsageText = QStringLiteral(
    "Usage: quillmere todo <command>\n"
    "  add \"TEXT\" [--deadline \"YYYY-MM-DD HH:MM\"] [--date YYYY-MM-DD]\n"
    "             [--repeat daily|weekly|monthly|yearly|yearly_lunar] [--days 1,3,5] [--parent ID]\n"
    "  list [--json]\n"
    "  done ID | undo ID | rm ID   (a full id or a unique prefix of at least 4 characters)\n"
    "A \"--\" ends the options: the words after it are text (todo add -- --not-an-option).\n");

// A command-line run has no event loop of its own to return to: each step is driven to its end here.
template <typename T>
T finish(QCoro::Task<T> task) {
  // Every repository coroutine is driven to its end here before the handler goes on, so each
  // handler runs as straight-line steps.
  return runToCompletion(std::move(task));
}

// An id shorter than kShortId comes back whole.
QString shortId(const QString& id) {
  return id.left(kShortId);
}

// Used in error messages so that an empty or space-padded value can still be seen.
QString quoted(const QString& s) {
  return QLatin1Char('"') + s + QLatin1Char('"');
}

// The words after the command, split into positional words and --options (as "--name value" or
// "--name=value"). Only the options in `known` are accepted; `flags` take no value. "--" ends the
// options: every word after it is positional, however it starts.
struct Parsed {
  // Positional words in their order, including every word after "--" verbatim.
  QStringList words;
  // Keyed by the full option name with its dashes. A flag maps to an empty string, so flags must
  // be tested with contains(), not by their value.
  QHash<QString, QString> options;
};

// Walks the words once. A known option consumes its value either after '=' or from the next word.
// Unknown names, repeats and values given to flags throw UsageError. For example ["buy",
// "--parent=abcd", "milk"] gives words [buy, milk] and options {"--parent": "abcd"}.
Parsed parse(const QStringList& args, const QStringList& known, const QStringList& flags = {}) {
  Parsed p;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--")) {
      p.words << args.mid(i + 1);
      break;
    }
    // A single-dash word such as "-x" does not start with "--", so it is kept as a positional
    // word.
    if (!a.startsWith(QLatin1String("--"))) {
      p.words << a;
      continue;
    }
    QString name = a;
    std::optional<QString> value;
    // A word that starts with "--" can only have '=' at index 2 or later, so eq > 0 means the
    // option was written as "--name=value". Everything after the first '=' is the value, including
    // any further '='.
    if (const qsizetype eq = a.indexOf(QLatin1Char('=')); eq > 0) {
      name = a.left(eq);
      value = a.mid(eq + 1);
    }
    if (!known.contains(name) && !flags.contains(name)) throw UsageError(QStringLiteral("Unknown option: ") + name);
    // Giving an option twice is refused rather than letting the last one win, and that holds
    // across both spellings ("--date X --date=Y").
    if (p.options.contains(name)) throw UsageError(QStringLiteral("Option given twice: ") + name);
    if (flags.contains(name)) {
      if (value) throw UsageError(QStringLiteral("Option %1 takes no value").arg(name));
      p.options.insert(name, QString());
      continue;
    }
    // The separate-word form takes the next word whatever it looks like, even "--json", and skips
    // past it. Only the end of the list leaves it without a value.
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError(QStringLiteral("Option %1 needs a value").arg(name));
      value = args[++i];
    }
    p.options.insert(name, *value);
  }
  return p;
}

QDateTime parseDeadline(const QString& text) {
  // The pattern fixes the layout (four-digit year, two-digit fields, one space), and the
  // fromString calls below then reject impossible values such as month 13 or hour 25.
  static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"));
  const QString hint = QStringLiteral(" (expected \"YYYY-MM-DD HH:MM\" in local time)");
  if (!shape.match(text).hasMatch()) throw CommandError(QStringLiteral("Invalid deadline: ") + quoted(text) + hint);
  const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
  const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm"));
  if (!date.isValid() || !time.isValid()) {
    throw CommandError(QStringLiteral("Invalid deadline: ") + quoted(text) + hint);
  }
  // A wall-clock time skipped by a daylight-saving change has no exact local QDateTime. Whether Qt
  // reports it as invalid or as a shifted time, the check of the date and time read back refuses
  // it.
  const QDateTime local(date, time, Qt::LocalTime);
  if (!local.isValid() || local.date() != date || local.time() != time) {
    throw CommandError(QStringLiteral("Invalid deadline: ") + quoted(text) +
                       QStringLiteral(" does not exist in the local time zone"));
  }
  return local;
}

QDate parseDate(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  // A text of the wrong shape becomes a null QDate, so both failures end in the same message.
  const QDate date = shape.match(text).hasMatch() ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
  if (!date.isValid())
    throw CommandError(QStringLiteral("Invalid date: ") + quoted(text) + QStringLiteral(" (expected YYYY-MM-DD)"));
  return date;
}

// The allowed range depends on the repeat type: weekly allows 1 to 7, anything else allows 1 to
// 31. Spaces around pieces are allowed. An empty piece (from "1,,2" or an empty text) fails toInt
// and is refused. The result is sorted with duplicates removed, so "5, 1,5" gives [1, 5].
QList<int> parseDays(const QString& text, const QString& repeatType) {
  const int max = repeatType == QLatin1String("weekly") ? 7 : 31;
  const QString hint = repeatType == QLatin1String("weekly") ? QStringLiteral(" (weekdays 1 = Monday to 7 = Sunday)")
                                                             : QStringLiteral(" (days of the month 1 to 31)");
  QList<int> days;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    bool ok = false;
    const int d = piece.trimmed().toInt(&ok);
    if (!ok || d < 1 || d > max) throw CommandError(QStringLiteral("Invalid --days: ") + quoted(text) + hint);
    days << d;
  }
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days;
}

// A full id, or a prefix of at least four characters that only one live task has.
Task resolve(TaskRepository& repo, const QString& token) {
  if (token.size() < kMinPrefix) {
    throw CommandError(
        QStringLiteral("Task id %1 is too short: give at least %2 characters").arg(quoted(token)).arg(kMinPrefix));
  }
  const QList<Task> matches = finish(repo.findByIdPrefix(token));
  // An exact id wins even when it is also the prefix of other ids. Only without one does the
  // number of prefix matches decide.
  for (const auto& t : matches) {
    if (t.id == token) return t;
  }
  if (matches.isEmpty()) throw CommandError(QStringLiteral("No task with id ") + quoted(token));
  // The ambiguity message lists the short ids sorted, so the same store always gives the same
  // text.
  if (matches.size() > 1) {
    QStringList ids;
    for (const auto& t : matches) ids << shortId(t.id);
    ids.sort();
    throw CommandError(QStringLiteral("Task id %1 is ambiguous: it matches %2 tasks (%3)")
                           .arg(quoted(token))
                           .arg(matches.size())
                           .arg(ids.join(QStringLiteral(", "))));
  }
  return matches.first();
}

// Each of done, undo and rm takes exactly one positional word; zero or several is a usage error
// naming the command.
QString oneId(const Parsed& p, const QString& command) {
  if (p.words.isEmpty()) throw UsageError(QStringLiteral("Missing task id: todo %1 ID").arg(command));
  if (p.words.size() > 1)
    throw UsageError(QStringLiteral("Too many arguments: todo %1 takes one task id").arg(command));
  return p.words.first();
}

// Text for a terminal: control characters (an escape sequence, a line break that would split a row)
// are shown as escapes instead of reaching the terminal. JSON output escapes them by itself.
QString forTerminal(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const auto category = c.category();
    if (category != QChar::Other_Control && category != QChar::Separator_Line &&
        category != QChar::Separator_Paragraph) {
      out += c;
    } else if (c == u'\n') {
      out += QStringLiteral("\\n");
    } else if (c == u'\t') {
      out += QStringLiteral("\\t");
    } else if (c == u'\r') {
      out += QStringLiteral("\\r");
    } else if (c.unicode() < 0x100) {
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    } else {
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
  }
  return out;
}

// The form of every action message: short id, two spaces, then the title made safe for the
// terminal.
QString describe(const Task& t) {
  return shortId(t.id) + QStringLiteral("  ") + forTerminal(t.title);
}

int add(TaskRepository& repo, const QStringList& args, QTextStream& out) {
  const Parsed p = parse(args, {QStringLiteral("--deadline"), QStringLiteral("--date"), QStringLiteral("--repeat"),
                                QStringLiteral("--days"), QStringLiteral("--parent")});
  const QString text = p.words.join(QLatin1Char(' '));
  if (text.trimmed().isEmpty()) throw UsageError(QStringLiteral("Missing task text: todo add \"TEXT\""));

  NewTaskOptions o;
  // Looks up one option by name and yields nothing when it was not given.
  const auto opt = [&p](const char* name) -> std::optional<QString> {
    const auto it = p.options.constFind(QString::fromLatin1(name));
    return it == p.options.cend() ? std::nullopt : std::optional<QString>(*it);
  };
  if (opt("--deadline") && opt("--date")) throw UsageError(QStringLiteral("Use either --deadline or --date, not both"));
  if (const auto v = opt("--deadline")) o.deadline = parseDeadline(*v);
  if (const auto v = opt("--date")) {
    // A --date is stored as midnight UTC of that day with deadlineIsDateOnly set. deadlineText
    // reads such a deadline back through encoding::instantToDate, not through toLocalTime.
    o.deadline = QDateTime(parseDate(*v), QTime(0, 0), Qt::UTC);
    o.deadlineIsDateOnly = true;
  }
  if (const auto v = opt("--repeat")) {
    static const QStringList types{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"),
                                   QStringLiteral("yearly"), QStringLiteral("yearly_lunar")};
    if (!types.contains(*v)) {
      throw CommandError(QStringLiteral("Unknown repeat type: ") + quoted(*v) +
                         QStringLiteral(" (expected daily, weekly, monthly, yearly or yearly_lunar)"));
    }
    o.repeatType = *v;
  }
  // --days is accepted only when --repeat weekly or monthly came in the same command. With no
  // --repeat, repeatType is empty and so differs from both.
  if (const auto v = opt("--days")) {
    if (o.repeatType != QLatin1String("weekly") && o.repeatType != QLatin1String("monthly")) {
      throw UsageError(QStringLiteral("--days needs --repeat weekly or --repeat monthly"));
    }
    RepeatConfig cfg;
    // The check above guarantees repeatType is set here, and it picks the range parseDays allows.
    cfg.days = parseDays(*v, *o.repeatType);
    o.repeatConfig = cfg;
  }
  if (const auto v = opt("--parent")) {
    // A repeating subtask is refused by the repository, before anything is written.
    o.parentId = resolve(repo, *v).id;
  }
  const Task created = finish(repo.create(text, o));
  out << QStringLiteral("Added ") << describe(created) << '\n';
  return 0;
}

// Empty when there is no deadline, so printPlain leaves that column out. A timed deadline is shown
// in local time.
QString deadlineText(const Task& t) {
  if (!t.deadline) return {};
  if (t.deadlineIsDateOnly) return encoding::instantToDate(*t.deadline).toString(QStringLiteral("yyyy-MM-dd"));
  return t.deadline->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Open subtasks by parent, in list order.
using Children = QHash<QString, QList<Task>>;

// Prints depth first: each task, then its open subtasks indented two spaces per level. `seen`
// keeps any task from printing twice, and it also stops the recursion if a chain of parents leads
// back to a task already printed.
void printPlain(const QList<Task>& tasks, const Children& children, int depth, QSet<QString>& seen, QTextStream& out) {
  for (const auto& t : tasks) {
    if (seen.contains(t.id)) continue;
    seen.insert(t.id);
    QStringList parts{QString(depth * 2, QLatin1Char(' ')) + shortId(t.id), forTerminal(t.title)};
    QStringList tags;
    // Each decoded tag is shown as "#tag", all of them in one space-separated column.
    for (const auto& tag : decodeTags(t.tags)) tags << QLatin1Char('#') + forTerminal(tag);
    if (!tags.isEmpty()) parts << tags.join(QLatin1Char(' '));
    if (const QString d = deadlineText(t); !d.isEmpty()) parts << d;
    out << parts.join(QStringLiteral("  ")) << '\n';
    printPlain(children.value(t.id), children, depth + 1, seen, out);
  }
}

// Walks the same way as printPlain but gives full ids and raw titles, since JSON escapes control
// characters itself. The deadline is a UTC ISO string or null, and subtasks are nested arrays.
QJsonArray toJson(const QList<Task>& tasks, const Children& children, QSet<QString>& seen) {
  QJsonArray array;
  for (const auto& t : tasks) {
    if (seen.contains(t.id)) continue;
    seen.insert(t.id);
    QJsonObject o;
    o.insert(QStringLiteral("id"), t.id);
    o.insert(QStringLiteral("title"), t.title);
    o.insert(QStringLiteral("tags"), QJsonArray::fromStringList(decodeTags(t.tags)));
    o.insert(QStringLiteral("deadline"),
             t.deadline ? QJsonValue(t.deadline->toUTC().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("deadlineIsDateOnly"), t.deadlineIsDateOnly);
    o.insert(QStringLiteral("isPinned"), t.isPinned);
    o.insert(QStringLiteral("subtasks"), toJson(children.value(t.id), children, seen));
    array.append(o);
  }
  return array;
}

// `--json` is the only option and no positional word is allowed.
int list(TaskRepository& repo, const QStringList& args, QTextStream& out) {
  const Parsed p = parse(args, {}, {QStringLiteral("--json")});
  if (!p.words.isEmpty()) throw UsageError(QStringLiteral("Unexpected argument: ") + p.words.first());
  const QList<Task> open = finish(repo.getAllActive());
  QList<Task> top;
  Children children;
  for (const auto& t : open) {
    // A task whose parentId is present but empty counts as top-level.
    if (t.parentId && !t.parentId->isEmpty()) {
      children[*t.parentId].append(t);
    } else {
      top.append(t);
    }
  }
  // One `seen` set serves the whole walk, across top-level tasks and their subtrees.
  QSet<QString> seen;
  if (p.options.contains(QStringLiteral("--json"))) {
    out << QJsonDocument(toJson(top, children, seen)).toJson(QJsonDocument::Indented);
  } else {
    printPlain(top, children, 0, seen, out);
  }
  return 0;
}

int done(TaskRepository& repo, const QStringList& args, QTextStream& out) {
  const Task t = resolve(repo, oneId(parse(args, {}), QStringLiteral("done")));
  if (t.isCompleted) {
    out << QStringLiteral("Already done: ") << describe(t) << '\n';
    // Completing again must still give a repeating task its next occurrence when the first
    // completion never got it (written by an older release, or cut off).
    if (const std::optional<Task> next = finish(repo.ensureNextOccurrence(t.id))) {
      out << QStringLiteral("Added the next occurrence ") << describe(*next) << '\n';
    }
    return 0;
  }
  // There is nobody to ask whether the open subtasks are done too: finishing a task from the command
  // line finishes it whole, so no open subtask is left behind under a hidden parent.
  const QList<Task> open = finish(repo.activeChildrenOf(t.id));
  // complete() is used when there is nothing open below the task, and completeWithChildren()
  // otherwise. The count printed is the subtasks read before the write.
  if (open.isEmpty()) {
    finish(repo.complete(t.id));
  } else {
    finish(repo.completeWithChildren(t.id));
  }
  // `t` is the task as read before completion, so the line shows the id and title the user asked
  // about.
  out << QStringLiteral("Done ") << describe(t);
  if (!open.isEmpty())
    out << QStringLiteral(" (and %1 open subtask%2)")
               .arg(open.size())
               .arg(open.size() == 1 ? QString() : QStringLiteral("s"));
  out << '\n';
  return 0;
}

// Reopening a task that is not done only says so and still exits with 0.
int undo(TaskRepository& repo, const QStringList& args, QTextStream& out) {
  const Task t = resolve(repo, oneId(parse(args, {}), QStringLiteral("undo")));
  if (!t.isCompleted) {
    out << QStringLiteral("Not done: ") << describe(t) << '\n';
    return 0;
  }
  finish(repo.uncomplete(t.id));
  out << QStringLiteral("Reopened ") << describe(t) << '\n';
  return 0;
}

// Deletes whatever resolve() found, done or not, and prints it as it was before the delete.
int remove(TaskRepository& repo, const QStringList& args, QTextStream& out) {
  const Task t = resolve(repo, oneId(parse(args, {}), QStringLiteral("rm")));
  finish(repo.deleteTask(t.id));
  out << QStringLiteral("Deleted ") << describe(t) << '\n';
  return 0;
}

}  // namespace

// `args` starts with the command word, and the handlers get only the words after it.
int runTodoCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err) {
  AuthService auth;
  NullReminderScheduler reminders;
  TaskRepository repo(db, auth, reminders);
  // Starts as a failure, so only a handler that returns, or the help branch, sets 0.
  int code = kFailed;
  try {
    if (args.isEmpty()) throw UsageError(QStringLiteral("Missing command"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    // A command that writes first runs what `--check` runs: damage the quick check at open misses
    // (an index that disagrees with its table) must not be written over.
    static const QStringList writing = {QStringLiteral("add"), QStringLiteral("done"), QStringLiteral("undo"),
                                        QStringLiteral("rm")};
    // The check's own code is returned as is. Both streams are flushed here because this return
    // skips the flush at the end.
    if (writing.contains(command)) {
      if (const int checked = refuseDamagedStore(db.path(), err); checked != 0) {
        out.flush();
        err.flush();
        return checked;
      }
    }
    // help and --help are not writing commands, so they print the usage without the store check.
    if (command == QLatin1String("help") || command == QLatin1String("--help")) {
      out << kUsageText;
      code = 0;
    } else if (command == QLatin1String("add")) {
      code = add(repo, rest, out);
    } else if (command == QLatin1String("list")) {
      code = list(repo, rest, out);
    } else if (command == QLatin1String("done")) {
      code = done(repo, rest, out);
    } else if (command == QLatin1String("undo")) {
      code = undo(repo, rest, out);
    } else if (command == QLatin1String("rm")) {
      code = remove(repo, rest, out);
    } else {
      throw UsageError(QStringLiteral("Unknown command: ") + command);
    }
  } catch (const UsageError& e) {
    err << QString::fromUtf8(e.what()) << QStringLiteral(" (see \"quillmere todo help\")\n");
    code = kUsage;
  } catch (const StoreDamagedError& e) {
    // Nothing more is written; say what --check says about the file.
    QString report;
    QTextStream reportOut(&report);
    const int checked = runStoreCheck(e.path(), reportOut, err);
    if (checked == 0) err << e.message() << '\n';
    code = checked == 0 ? kDamaged : checked;
  } catch (const std::exception& e) {
    err << QString::fromUtf8(e.what()) << '\n';
    code = kFailed;
  }
  // Flushed on every path through the try block, so nothing is left buffered when the process
  // exits.
  out.flush();
  err.flush();
  return code;
}

}  // namespace qm
