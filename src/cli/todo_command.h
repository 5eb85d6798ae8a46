#pragma once

#include <QStringList>

class QTextStream;

namespace qm {

class AppDatabase;

// `quillmere todo ...`: the task list from a terminal. `args` are the words after "todo":
//   add "TEXT" [--deadline "YYYY-MM-DD HH:MM"] [--date YYYY-MM-DD]
//              [--repeat daily|weekly|monthly|yearly|yearly_lunar] [--days 1,3,5] [--parent ID]
//   list [--json]
//   done ID | undo ID | rm ID          (a full id, or a unique prefix of at least 4 characters)
// Runs signed out, without reminders, to completion before returning. Results go to `out`; an error
// is one line on `err` and nothing is written. Returns 0 on success, 1 when the command failed, 2 when
// the command line itself is wrong. The commands that write (add, done, undo, rm) first run SQLite's
// full integrity check, as `--check` does; on a store it calls damaged nothing is written and `err`
// gets what `--check` says about the file, with its code (1 for a failed integrity check, 2 for a
// refused file).
int runTodoCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err);

}  // namespace qm
