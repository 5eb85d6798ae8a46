/*
 * Tests the Linux desktop entries the app writes. It covers how the executable path is quoted and
 * escaped for an Exec line, and the text of the autostart and link-handler entries. Entries that
 * carry a data folder are round-tripped through `readExec`, a local reader that undoes the
 * escaping as a launcher would. When `desktop-file-validate` is installed, the output is also run
 * through it. The file also checks how the XDG folders and asset paths are resolved. `ScopedEnv`
 * changes an environment variable for one block and restores it on exit.
 */
#include "core/services/desktop_entry.h"

#include "core/services/asset_paths.h"
#include "support/env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  // A null value unsets the variable; an empty but non-null one, such as "", sets it to empty.
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  // Puts back the earlier value, or unsets the variable if it was not set before.
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  QByteArray old_;
  bool had_;
};

TEST(DesktopEntry, ExecArgumentsAreQuotedAndEscaped) {
  struct Case {
    QString in;
    std::optional<QString> out;
  };
  // Worked example: in `a"b` the quote becomes `\"` inside the quoted argument, then the
  // string-value rules double that backslash, giving `\\"`. A newline or an empty path yields no
  // argument.
  const Case cases[] = {
      {"/usr/bin/quillmere", R"("/usr/bin/quillmere")"},
      {"/home/ann/My Apps/quillmere", R"("/home/ann/My Apps/quillmere")"},
      // Inside quotes " ` $ \ take a backslash, which the string rules then double; % is doubled.
      {R"(/opt/a"b`c$d\e/q)", R"("/opt/a\\"b\\`c\\$d\\\\e/q")"},
      {"/opt/100%/q", R"("/opt/100%%/q")"},
      {"/opt/bad\nline/q", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecArgument(c.in), c.out) << c.in.toStdString();
}

TEST(DesktopEntry, AutostartAndLinkHandlerEntries) {
  const auto autostart = autostartEntryText(QStringLiteral("/opt/Quill mere/quillmere"));
  ASSERT_TRUE(autostart);
  EXPECT_TRUE(autostart->startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
  EXPECT_TRUE(autostart->contains(QStringLiteral("\nExec=\"/opt/Quill mere/quillmere\"\n")));
  EXPECT_TRUE(autostart->contains(QStringLiteral("\nName=Quillmere\n")));
  EXPECT_FALSE(autostart->contains(QStringLiteral("MimeType")));

  const auto handler = schemeHandlerEntryText(QStringLiteral("/opt/q/quillmere"));
  ASSERT_TRUE(handler);
  EXPECT_TRUE(handler->contains(QStringLiteral("\nExec=\"/opt/q/quillmere\" %u\n")));
  EXPECT_TRUE(handler->contains(QStringLiteral("\nMimeType=x-scheme-handler/quillmere;\n")));
  EXPECT_TRUE(handler->contains(QStringLiteral("\nNoDisplay=true\n")));

  // A carriage return in the path yields no entry at all.
  EXPECT_FALSE(autostartEntryText(QStringLiteral("/a\r/b")));
}

// The Exec line as a launcher reads it: the string value's escapes, then the quoted arguments, then
// the field codes ("%%" is "%", "%u" the link).
QStringList readExec(const QString& entry) {
  // 6 is the length of "\nExec="; the raw value runs from there to the next newline.
  const qsizetype start = entry.indexOf(QStringLiteral("\nExec=")) + 6;
  const QString raw = entry.mid(start, entry.indexOf(QLatin1Char('\n'), start) - start);
  QString value;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    // First pass, string-value escapes: "\s" becomes a space, and any other escaped character is
    // kept as is, so "\\" becomes "\".
    if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
      const QChar next = raw[++i];
      value += next == QLatin1Char('s') ? QChar(u' ') : next;
    } else {
      value += raw[i];
    }
  }
  QStringList args;
  QString current;
  bool quoted = false, inArg = false;
  // Second pass splits on spaces outside quotes; inside quotes a backslash takes the next
  // character literally.
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (quoted) {
      if (c == QLatin1Char('\\') && i + 1 < value.size()) {
        current += value[++i];
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == QLatin1Char('"')) {
      // Setting `inArg` on the opening quote makes `""` still count as an argument.
      quoted = inArg = true;
    } else if (c == QLatin1Char(' ')) {
      if (inArg) args << current;
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) args << current;
  // "%%" is undone only after splitting, so a "%%u" written for a folder reads back as the text
  // "%u", while the handler's own field stays "%u".
  for (QString& a : args) a.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return args;
}

TEST(DesktopEntry, LaunchersCarryTheDataFolderAndReadItBackExactly) {
  const QString exe = QStringLiteral("/opt/Quill mere/quillmere");
  // The folders hold a space, quotes, `$`, `%`, a backslash, backticks, non-ASCII text and a
  // literal "%u", which together exercise every escaping rule.
  const QStringList folders{
      QStringLiteral("/home/ann/My Data"),
      QStringLiteral(R"(/srv/"quoted" $HOME 100% back\slash `tick`)"),
      QStringLiteral("/data/土豆 %u"),
  };
  for (const QString& folder : folders) {
    const QStringList arguments{QStringLiteral("--data-dir"), folder};
    const auto autostart = autostartEntryText(exe, arguments);
    const auto handler = schemeHandlerEntryText(exe, arguments);
    ASSERT_TRUE(autostart && handler) << folder.toStdString();
    EXPECT_EQ(readExec(*autostart), QStringList{exe} + arguments) << autostart->toStdString();
    EXPECT_EQ(readExec(*handler), QStringList{exe} + arguments + QStringList{"%u"}) << handler->toStdString();
  }
  // A folder no launcher can carry writes nothing rather than a launcher for another folder.
  EXPECT_FALSE(autostartEntryText(exe, {QStringLiteral("--data-dir"), QStringLiteral("/a\nb")}));
  // The default folder adds nothing: the entries stay as they were.
  EXPECT_EQ(autostartEntryText(exe, {}), autostartEntryText(exe));
}

TEST(DesktopEntry, GeneratedEntriesPassDesktopFileValidate) {
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  QTemporaryDir dir;
  // The executable path itself holds quotes, `$` and `%`, so the validator also sees the escaped
  // forms.
  const QString exe = QStringLiteral(R"(/opt/Odd "dir" $HOME 50%/quillmere)");
  const QList<std::pair<QString, std::optional<QString>>> files{
      {QStringLiteral("quillmere.desktop"), autostartEntryText(exe)},
      {schemeHandlerDesktopId(), schemeHandlerEntryText(exe)},
  };
  for (const auto& [name, text] : files) {
    ASSERT_TRUE(text);
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text->toUtf8());
    f.close();
    QProcess p;
    p.start(validator, {f.fileName()});
    // Allows the validator up to 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << name.toStdString() << ": " << p.readAllStandardOutput().toStdString()
                               << p.readAllStandardError().toStdString();
  }
}

TEST(DesktopEntry, XdgFoldersFollowTheEnvironmentRules) {
  const QString home = QDir::homePath();
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
    // The trailing slash is dropped from the data folder.
    ScopedEnv data("XDG_DATA_HOME", "/tmp/data/");
    EXPECT_EQ(xdgConfigHome(), "/tmp/cfg");
    EXPECT_EQ(xdgDataHome(), "/tmp/data");
    EXPECT_EQ(autostartEntryPath(xdgConfigHome()), "/tmp/cfg/autostart/quillmere.desktop");
    EXPECT_EQ(schemeHandlerEntryPath(xdgDataHome()), "/tmp/data/applications/quillmere-url-handler.desktop");
  }
  {
    // Unset, empty or relative values fall back to the defaults.
    ScopedEnv config("XDG_CONFIG_HOME", "");
    // A relative path is not accepted, so the default under home is used.
    ScopedEnv data("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(xdgConfigHome(), home + "/.config");
    EXPECT_EQ(xdgDataHome(), home + "/.local/share");
  }
}

TEST(AssetPaths, FoundBesideTheExecutableOrUnderTheInstallPrefix) {
  QTemporaryDir root;
  const QString bin = root.filePath(QStringLiteral("bin"));
  QDir().mkpath(bin);
  // Neither: the folder beside the executable, so errors name the expected place.
  EXPECT_EQ(findAssetDir(bin), bin + "/assets");
  // With only the install-prefix folder present, it is chosen over the missing one beside the
  // executable.
  QDir().mkpath(root.filePath(QStringLiteral("share/quillmere/assets")));
  EXPECT_EQ(findAssetDir(bin), root.filePath(QStringLiteral("share/quillmere/assets")));
  QDir().mkpath(bin + "/assets");
  // When both folders exist, the one beside the executable wins.
  EXPECT_EQ(findAssetDir(bin), bin + "/assets");

  // Tray icons are named by state and pixel size, for example "work_03" at 22 gives
  // "work_03-22.png".
  EXPECT_EQ(trayIconFile(QStringLiteral("/a"), QStringLiteral("work_03"), 22), "/a/tray/work_03-22.png");
  EXPECT_EQ(trayIconIcoFile(QStringLiteral("/a"), QStringLiteral("idle")), "/a/tray/idle.ico");
  EXPECT_EQ(soundFile(QStringLiteral("/a"), QStringLiteral("bell")), "/a/sounds/bell.wav");
  EXPECT_EQ(appIconFile(QStringLiteral("/a")), "/a/images/icon.png");
}

}  // namespace
}  // namespace qm
