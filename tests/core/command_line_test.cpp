#include "cli/command_line.h"

#include "core/data_dir.h"

#include <QDir>
#include <QStandardPaths>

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

// export and backup own the words after them, like todo; --data-dir is still taken anywhere.
TEST(CommandLineTest, ExportAndBackupTakeTheirWords) {
  struct Case {
    QStringList args;
    Kind kind;
    QStringList exportArgs;
    QString dataDir;
  };
  const Case cases[] = {
      {{"export", "--format", "csv", "/out"}, Kind::Export, {"--format", "csv", "/out"}, {}},
      {{"--data-dir", "/d", "export", "--format=ics", "/t.ics"}, Kind::Export, {"--format=ics", "/t.ics"}, "/d"},
      {{"backup", "/b.sqlite", "--data-dir", "/d"}, Kind::Backup, {"/b.sqlite"}, "/d"},
      {{"backup", "--check"}, Kind::Backup, {"--check"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.kind, c.kind) << line.error.toStdString();
    EXPECT_EQ(line.exportArgs, c.exportArgs);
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

// A folder name that is not UTF-8 would be read as another folder (with U+FFFD in its name): it is
// refused before anything is created, wherever it comes from.
TEST(DataDirTest, AFolderNameThatIsNotUtf8IsRefusedByName) {
  const QByteArray latin1 = "/tmp/caf\xe9";
  const QByteArray utf8 = "/tmp/caf\xc3\xa9 \xe5\x9c\x9f\xe8\xb1\x86";
  struct Case {
    QList<QByteArray> args;
    QByteArray env;
    QString error;  // a part of it; empty: accepted
  };
  const Case cases[] = {
      {{"--data-dir", latin1}, {}, "--data-dir"},
      {{"todo", "list", "--data-dir=" + latin1}, {}, "--data-dir="},
      {{}, latin1, "QUILLMERE_DATA_DIR"},
      {{"--data-dir", utf8}, utf8, {}},
      // After "--" the words are links, not a folder.
      {{"--", "--data-dir", latin1}, {}, {}},
      {{"todo", "add", "caf\xe9"}, {}, {}},
  };
  for (const auto& c : cases) {
    const QString error = dataDirEncodingError(c.args, c.env);
    if (c.error.isEmpty()) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    } else {
      EXPECT_TRUE(error.contains(c.error) && error.contains("UTF-8")) << error.toStdString();
    }
  }
}

TEST(DataDirTest, LaunchersCarryOnlyANonDefaultFolder) {
  const QString standard = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  EXPECT_EQ(launcherDataDirArguments(standard), QStringList{});
  EXPECT_EQ(launcherDataDirArguments(standard + "/"), QStringList{});
  EXPECT_EQ(launcherDataDirArguments("/srv/my data/q"), (QStringList{"--data-dir", "/srv/my data/q"}));
}

}  // namespace
}  // namespace qm
