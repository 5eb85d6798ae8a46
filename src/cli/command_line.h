#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// What the words after the program name ask for. The command is decided first: after `todo`, every
// word belongs to the todo command (`quillmere todo add --check` adds a task titled "--check" only if
// the todo command says so; it never runs the check). Before it, options may come in any order;
// `--data-dir DIR` (or `--data-dir=DIR`) is taken wherever it stands before a `--`, and `--` ends
// the options: the words after it are links for the window, never options.
struct CommandLine {
  enum class Kind {
    Window,    // start (or forward to) the application; `links` holds the words left
    Check,     // --check
    Version,   // --version
    Help,      // --help or -h
    Todo,      // todo ...; `todoArgs` holds the words after "todo"
    Widget,    // widget URI; `widgetUri` holds the URI
    Export,    // export ...; `exportArgs` holds the words after "export"
    Backup,    // backup FILE; `exportArgs` holds the words after "backup"
    QuickAdd,  // --quick-add
    Error,     // `error` says what is wrong; exit code 2
  };
  Kind kind = Kind::Window;
  QString dataDir;  // empty: not given
  QStringList todoArgs;
  QString widgetUri;
  QStringList exportArgs;
  QStringList links;
  QString error;
};

CommandLine parseCommandLine(const QStringList& args);

}  // namespace qm
