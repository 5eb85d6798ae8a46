#include "cli/command_line.h"

#include <optional>

namespace qm {
namespace {

// Takes a --data-dir at args[i] (either form); returns false when args[i] is not one.
bool takeDataDir(const QStringList& args, qsizetype& i, CommandLine& line) {
  const QString& a = args[i];
  QString value;
  if (a == QLatin1String("--data-dir")) {
    // "--data-dir" as the last word still returns true, now with an error, so the caller stops
    // instead of reading it as an unknown option.
    if (i + 1 >= args.size()) {
      line.error = QStringLiteral("--data-dir needs a folder");
      return true;
    }
    // The folder is the next word, consumed by advancing the caller's index.
    value = args[++i];
  } else if (a.startsWith(QLatin1String("--data-dir="))) {
    // "--data-dir=/tmp/q" gives "/tmp/q"; "--data-dir=" gives an empty value, an error below.
    value = a.mid(qsizetype(qstrlen("--data-dir=")));
  } else {
    return false;
  }
  if (value.isEmpty()) {
    line.error = QStringLiteral("--data-dir needs a folder");
  } else if (!line.dataDir.isEmpty()) {
    line.error = QStringLiteral("--data-dir given twice");
  } else {
    line.dataDir = value;
  }
  return true;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& args) {
  CommandLine line;
  std::optional<CommandLine::Kind> mode;
  auto choose = [&](CommandLine::Kind kind, const QString& option) {
    // Repeating a mode, such as "--check --check", is accepted; a different one records an error,
    // which ends the loop.
    if (mode && *mode != kind) {
      line.error = QStringLiteral("%1 cannot be combined with the other options given").arg(option);
    }
    mode = kind;
  };
  bool optionsEnded = false;
  for (qsizetype i = 0; i < args.size() && line.error.isEmpty(); ++i) {
    const QString& a = args[i];
    if (optionsEnded) {
      line.links << a;
      continue;
    }
    if (a == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    if (takeDataDir(args, i, line)) continue;
    if (a == QLatin1String("todo") && line.links.isEmpty() && !mode) {
      // The todo command owns every word after it, except a --data-dir before its own "--".
      line.kind = CommandLine::Kind::Todo;
      bool todoOptionsEnded = false;
      for (++i; i < args.size() && line.error.isEmpty(); ++i) {
        if (!todoOptionsEnded && args[i] == QLatin1String("--")) todoOptionsEnded = true;
        if (!todoOptionsEnded && takeDataDir(args, i, line)) continue;
        line.todoArgs << args[i];
      }
      break;
    }
    if (a == QLatin1String("widget") && line.links.isEmpty() && !mode) {
      // `widget URI`: exactly one action, with --data-dir allowed around it.
      line.kind = CommandLine::Kind::Widget;
      QStringList words;
      for (++i; i < args.size() && line.error.isEmpty(); ++i) {
        if (takeDataDir(args, i, line)) continue;
        words << args[i];
      }
      // Bare "widget" or "widget a b" is an error; "widget --data-dir D uri" is accepted.
      if (words.size() != 1)
        line.error = QStringLiteral("widget takes one action, e.g. quillmere://toggle_timer");
      else
        line.widgetUri = words.first();
      break;
    }
    if ((a == QLatin1String("export") || a == QLatin1String("backup")) && line.links.isEmpty() && !mode) {
      // Like todo: the command owns the words after it, --data-dir aside.
      line.kind = a == QLatin1String("export") ? CommandLine::Kind::Export : CommandLine::Kind::Backup;
      for (++i; i < args.size() && line.error.isEmpty(); ++i) {
        if (takeDataDir(args, i, line)) continue;
        line.exportArgs << args[i];
      }
      break;
    }
    if (a == QLatin1String("--quick-add")) {
      choose(CommandLine::Kind::QuickAdd, a);
    } else if (a == QLatin1String("--check")) {
      choose(CommandLine::Kind::Check, a);
    } else if (a == QLatin1String("--version")) {
      choose(CommandLine::Kind::Version, a);
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      choose(CommandLine::Kind::Help, a);
    } else if (a.startsWith(QLatin1Char('-'))) {
      line.error = QStringLiteral("unknown option ") + a;
    } else {
      line.links << a;
    }
  }
  if (!line.error.isEmpty()) {
    line.kind = CommandLine::Kind::Error;
  } else if (line.kind != CommandLine::Kind::Todo && line.kind != CommandLine::Kind::Widget &&
             line.kind != CommandLine::Kind::Export && line.kind != CommandLine::Kind::Backup && mode) {
    line.kind = *mode;
    // "--check extra" fails with "unexpected argument extra"; links after "--" count here too.
    if (!line.links.isEmpty()) {
      line.kind = CommandLine::Kind::Error;
      line.error = QStringLiteral("unexpected argument ") + line.links.first();
    }
  }
  return line;
}

}  // namespace qm
