#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Kind = CommandLine::Kind;

// The command is decided before options are looked for, and "--" ends the options.
TEST(CommandLineTest, TheCommandComesFirstAndDoubleDashEndsOptions) {
  struct Case {
    QStringList args;
    Kind kind;
    QStringList todoArgs;
    QStringList links;
    QString dataDir;
  };
  const Case cases[] = {
      {{}, Kind::Window, {}, {}, {}},
      {{"quillmere://open?tab=timer"}, Kind::Window, {}, {"quillmere://open?tab=timer"}, {}},
      {{"--check"}, Kind::Check, {}, {}, {}},
      {{"--data-dir", "/d", "--check"}, Kind::Check, {}, {}, "/d"},
      {{"--check", "--data-dir=/d"}, Kind::Check, {}, {}, "/d"},
      {{"--version"}, Kind::Version, {}, {}, {}},
      {{"-h"}, Kind::Help, {}, {}, {}},
      {{"--help"}, Kind::Help, {}, {}, {}},
      // Options after the command belong to it: none of these runs a check, a version or the help.
      {{"todo", "add", "--check"}, Kind::Todo, {"add", "--check"}, {}, {}},
      {{"todo", "add", "--version"}, Kind::Todo, {"add", "--version"}, {}, {}},
      {{"todo", "add", "-h"}, Kind::Todo, {"add", "-h"}, {}, {}},
      {{"todo", "list", "--data-dir", "/d"}, Kind::Todo, {"list"}, {}, "/d"},
      {{"--data-dir", "/d", "todo", "list"}, Kind::Todo, {"list"}, {}, "/d"},
      {{"todo", "add", "--", "--data-dir", "/d"}, Kind::Todo, {"add", "--", "--data-dir", "/d"}, {}, {}},
      {{"--", "--check"}, Kind::Window, {}, {"--check"}, {}},
      {{"--", "todo"}, Kind::Window, {}, {"todo"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.kind, c.kind) << line.error.toStdString();
    EXPECT_EQ(line.todoArgs, c.todoArgs);
    EXPECT_EQ(line.links, c.links);
    EXPECT_EQ(line.dataDir, c.dataDir);
  }
}

TEST(CommandLineTest, MistakesAreNamed) {
  struct Case {
    QStringList args;
    const char* error;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--data-dir"}, "--data-dir needs a folder"},
      {{"--data-dir="}, "--data-dir needs a folder"},
      {{"--data-dir", "/a", "--data-dir", "/b"}, "--data-dir given twice"},
      {{"--check", "--version"}, "cannot be combined"},
      {{"--check", "extra"}, "unexpected argument extra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.kind, Kind::Error);
    EXPECT_TRUE(line.error.contains(QLatin1String(c.error))) << line.error.toStdString();
  }
}

}  // namespace
}  // namespace qm
