#pragma once

#include <QStringList>

class QTextStream;

namespace qm {

class AppDatabase;

// `quillmere export --format csv|json DIR` and `quillmere export --format ics FILE`: the data for
// other programs (see data/export). `quillmere backup FILE`: a consistent copy of the store, taken
// while Quillmere may be running; a folder as FILE gets the store's own file name inside it, so
// `quillmere --data-dir FOLDER` opens the copy.
// `args` are the words after the command. Prints each file written on `out`; an error is one line
// on `err` and leaves nothing behind. Returns 0 on success, 1 when the command failed, 2 when the
// command line is wrong.
int runExportCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err);
int runBackupCommand(const QStringList& args, AppDatabase& db, QTextStream& out, QTextStream& err);

}  // namespace qm
