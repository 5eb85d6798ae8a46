/*
 * Tests the desktop-integration services that write freedesktop entries: the autostart entry under
 * the config home and the URL-scheme launcher under the data home. TempXdgHome points
 * XDG_CONFIG_HOME and XDG_DATA_HOME at a temporary folder for a test's scope, so the paths under
 * test land there. The scheme registration receives a runner callback for each program it would
 * start. The tests use it to record the commands, to report a missing tool, or to run xdg-mime to
 * completion. mimeAppsDefaultIs is checked directly against sample mimeapps.list texts.
 */
#include "core/services/desktop/xdg_autostart_service.h"
#include "core/services/desktop/xdg_url_scheme_registration.h"

#include "core/services/desktop_entry.h"
#include "support/env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Returns the whole file decoded as UTF-8, or a null QString when it cannot be opened, so a
// missing file never equals a non-empty expected entry text.
QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Points the XDG folders at a temporary home for the scope, so nothing reaches the real one.
class TempXdgHome {
 public:
  // Member order matters here: dir_ is declared before the saved values, so the temporary folder
  // exists before the body asks it for paths, and the old values are captured before qputenv
  // overwrites them.
  TempXdgHome() : oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldData_(qgetenv("XDG_DATA_HOME")) {
    // Only the variables are set; the config and data subfolders are not created here, so the code
    // under test or the test itself must create them.
    qputenv("XDG_CONFIG_HOME", config().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data().toLocal8Bit());
  }
  // The destructor body runs before dir_ is destroyed, so the variables are restored while the
  // temporary folder still exists.
  ~TempXdgHome() {
    restore("XDG_CONFIG_HOME", oldConfig_);
    restore("XDG_DATA_HOME", oldData_);
  }
  QString config() const { return dir_.filePath(QStringLiteral("config")); }
  QString data() const { return dir_.filePath(QStringLiteral("data")); }

 private:
  // A null value means the variable was unset at construction (qgetenv returns null then), so it
  // is removed rather than left set to an empty string.
  static void restore(const char* name, const QByteArray& value) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  // Deleted with its contents when the helper goes out of scope.
  QTemporaryDir dir_;
  QByteArray oldConfig_, oldData_;
};

TEST(XdgAutostart, EnablingWritesTheEntryAndDisablingRemovesIt) {
  TempXdgHome home;
  // No base folder is passed, so the expected entry path checks that the service resolves it from
  // XDG_CONFIG_HOME, here the temporary one.
  XdgAutostartService autostart;
  // The executable path contains a space, so the written entry must render it exactly as
  // autostartEntryText does for the same path.
  autostart.init(QStringLiteral("Quillmere"), QStringLiteral("/opt/Quill mere/quillmere"));
  const QString path = home.config() + QStringLiteral("/autostart/quillmere.desktop");
  EXPECT_EQ(autostart.entryPath(), path);
  EXPECT_FALSE(autostart.isEnabled());

  autostart.sync(true);
  EXPECT_TRUE(autostart.isEnabled());
  EXPECT_EQ(readAll(path), *autostartEntryText(QStringLiteral("/opt/Quill mere/quillmere")));
  autostart.sync(true);  // every start re-asserts it
  EXPECT_TRUE(autostart.isEnabled());

  // sync(false) deletes the file; the second call, with nothing left to delete, must neither fail
  // nor recreate it.
  autostart.sync(false);
  EXPECT_FALSE(QFileInfo::exists(path));
  autostart.sync(false);  // nothing to remove: no error
  EXPECT_FALSE(autostart.isEnabled());
}

TEST(XdgAutostart, AFolderThatCannotBeWrittenIsLoggedNotRaised) {
  test::LogCapture log;
  // No TempXdgHome here: the base folder is passed to the constructor instead.
  QTemporaryDir dir;
  // A file where the autostart folder should be.
  QFile blocker(dir.filePath(QStringLiteral("autostart")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  XdgAutostartService autostart(dir.path());
  autostart.init(QStringLiteral("Quillmere"), QStringLiteral("/usr/bin/quillmere"));
  autostart.sync(true);
  EXPECT_FALSE(autostart.isEnabled());
  // Exactly one line with the fixed prefix: the failure is reported once through the log, the
  // service stays disabled and nothing is thrown.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Autostart sync skipped: "))) << log.lines()[0].toStdString();
}

TEST(XdgUrlScheme, WritesTheHandlerAndMakesItTheDefaultWithoutAShell) {
  TempXdgHome home;
  QList<QStringList> commands;
  // The third argument receives each program and its arguments; this one records them as one list
  // and reports success, so no process starts.
  XdgUrlSchemeRegistration scheme(QStringLiteral("/opt/q/quillmere"), {}, [&](const QString& p, const QStringList& a) {
    commands << (QStringList{p} + a);
    return true;
  });
  scheme.registerScheme();
  const QString path = home.data() + QStringLiteral("/applications/quillmere-url-handler.desktop");
  EXPECT_EQ(readAll(path), *schemeHandlerEntryText(QStringLiteral("/opt/q/quillmere")));
  // Only the first command is checked: xdg-mime default with the launcher's file name and the
  // scheme's MIME type; any later commands are not examined.
  ASSERT_GE(commands.size(), 1);
  EXPECT_EQ(commands[0],
            (QStringList{"xdg-mime", "default", "quillmere-url-handler.desktop", "x-scheme-handler/quillmere"}));

  // A moved installation: the next start rewrites the command.
  XdgUrlSchemeRegistration moved(QStringLiteral("/home/a/new place/quillmere"), {},
                                 [](const QString&, const QStringList&) { return true; });
  // Same data home, new executable: registering again must overwrite the Exec line, quoting the
  // path because of its space, with %u standing for the URL as the desktop-entry format defines.
  moved.registerScheme();
  EXPECT_TRUE(readAll(path).contains(QStringLiteral("Exec=\"/home/a/new place/quillmere\" %u")));
}

// Once the launcher is written and the default, later starts leave the tools alone; a moved
// installation (a changed launcher) or another default brings them back.
TEST(XdgUrlScheme, LaterStartsRunNoToolWhileNothingChanged) {
  TempXdgHome home;
  QStringList programs;
  auto runner = [&](const QString& p, const QStringList&) {
    programs << p;
    return true;
  };
  // The first registration finds no mimeapps.list in the temporary config home, so it has to run
  // xdg-mime.
  XdgUrlSchemeRegistration first(QStringLiteral("/opt/q/quillmere"), {}, runner);
  first.registerScheme();
  ASSERT_TRUE(programs.contains("xdg-mime"));

  // What xdg-mime default leaves behind.
  QDir().mkpath(home.config());
  // The runner runs nothing, so the file xdg-mime default would have written is created by hand
  // for the next registration to read.
  QFile list(home.config() + QStringLiteral("/mimeapps.list"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("[Default Applications]\nx-scheme-handler/quillmere=quillmere-url-handler.desktop\n");
  list.close();
  programs.clear();
  // Same executable and a matching default: nothing differs from the first start, so no program
  // may be run at all.
  XdgUrlSchemeRegistration(QStringLiteral("/opt/q/quillmere"), {}, runner).registerScheme();
  EXPECT_TRUE(programs.isEmpty()) << programs.join(' ').toStdString();

  // Only the executable path changes; the launcher text changes with it, which must bring xdg-mime
  // back even though mimeapps.list still names the launcher.
  XdgUrlSchemeRegistration(QStringLiteral("/opt/q2/quillmere"), {}, runner).registerScheme();
  EXPECT_TRUE(programs.contains("xdg-mime")) << "a moved installation registers again";
}

TEST(XdgUrlScheme, MimeAppsDefaultIsReadLikeXdgMimeWritesIt) {
  const QString mime = QStringLiteral("x-scheme-handler/quillmere");
  const QString id = QStringLiteral("quillmere-url-handler.desktop");
  struct Case {
    const char* text;
    bool expected;
  };
  // Only the first id of the value under [Default Applications] counts, with a trailing
  // ;-separated list allowed; [Added Associations] does not count, the key must equal the MIME
  // type exactly (a longer key ending in -x fails), and empty text gives false.
  for (const Case& c : {
           Case{"[Default Applications]\nx-scheme-handler/quillmere=quillmere-url-handler.desktop\n", true},
           Case{"[Default Applications]\nx-scheme-handler/quillmere=quillmere-url-handler.desktop;other.desktop;\n",
                true},
           Case{"[Default Applications]\nx-scheme-handler/quillmere=other.desktop;quillmere-url-handler.desktop\n",
                false},
           Case{"[Added Associations]\nx-scheme-handler/quillmere=quillmere-url-handler.desktop\n", false},
           Case{"[Default Applications]\nx-scheme-handler/quillmere-x=quillmere-url-handler.desktop\n", false},
           Case{"", false},
       }) {
    // Prints the case's text with any failing expectation.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mimeAppsDefaultIs(QString::fromUtf8(c.text), mime, id), c.expected);
  }
}

TEST(XdgUrlScheme, AMissingToolIsALoggedSkip) {
  TempXdgHome home;
  test::LogCapture log;
  // A false return from the runner means the program could not be run; registration must log the
  // skip rather than fail.
  XdgUrlSchemeRegistration scheme(QStringLiteral("/opt/q/quillmere"), {},
                                  [](const QString&, const QStringList&) { return false; });
  scheme.registerScheme();
  EXPECT_TRUE(log.contains(QStringLiteral("Protocol registration skipped: xdg-mime could not be run")));
}

TEST(XdgUrlScheme, XdgMimeReportsQuillmereAsTheHandler) {
  // Needs the real tool on PATH; without it the test is skipped rather than failed.
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) GTEST_SKIP() << "xdg-mime is not installed";
  TempXdgHome home;
  // Run the tool to completion here, with the temporary home, instead of detached.
  auto run = [&](const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A 30-second wait; a timeout or a non-zero exit code is reported to the registration as a
    // failure.
    return p.waitForFinished(30000) && p.exitCode() == 0;
  };
  XdgUrlSchemeRegistration scheme(QStringLiteral("/opt/q/quillmere"), {}, [&](const QString& p, const QStringList& a) {
    // Only xdg-mime is really run, at its found path; any other program is reported as succeeded
    // without starting it.
    return p == QLatin1String("xdg-mime") ? run(xdgMime, a) : true;
  });
  scheme.registerScheme();
  QProcess query;
  query.start(xdgMime,
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/quillmere")});
  ASSERT_TRUE(query.waitForFinished(30000));
  // trimmed removes the line break that ends the tool's output before comparing with the
  // launcher's file name.
  EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), "quillmere-url-handler.desktop");
}

}  // namespace
}  // namespace qm
