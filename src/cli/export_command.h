#pragma once

#include <QStringList>

#include <optional>

class QTextStream;

namespace qm {

class AppDatabase;

// `quillmere export --format csv|json DIR` and `quillmere export --format ics FILE`: the data for
// other programs (see data/export). `quillmere backup FILE`: a consistent copy of the store, taken
// while Quillmere may be running; a folder as FILE gets the store's own file name inside it, so
// `quillmere --data-dir FOLDER` opens the copy.
// `args` are the words after the command. The store must exist: a data folder without one is
// refused and nothing is created. An existing file is replaced only when it is what the command
// writes (a Quillmere store, an earlier export), or with --force. Prints each file written and the
// rows on `out`; an error is one line on `err` and leaves nothing behind. Returns 0 on success, 1
// when the command failed, 2 when the command line is wrong.
int runExportCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err);
int runBackupCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err);

// The account the command line exports, having no sign-in of its own: the user the window last knew
// to be signed in ("_auth_cached_user_id"), or nothing (the rows written while signed out) when it
// was signed out. The same rule as a widget action run without a window.
std::optional<QString> commandLineAccount(AppDatabase& db);

}  // namespace qm
