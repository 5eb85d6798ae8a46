// The Debian package: built from this build folder with CPack, unpacked into a throwaway root with
// dpkg-deb, and the program run from there.

#include "core/services/asset_paths.h"
#include "core/services/desktop/sound_effect_player.h"
#include "desktop_test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Outcome of one tool run: code stays -1 when the tool did not finish or did not exit normally, so
// a crash never reads as success.
struct ToolRun {
  int code = -1;
  QString output;
};

// Runs a tool to the end with stdout and stderr merged into one output, so a failure message lands
// in the assertion text whichever stream it used. An empty dir keeps the test's own working
// folder.
ToolRun run(const QString& program, const QStringList& args, const QString& dir = {}) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  if (!dir.isEmpty()) p.setWorkingDirectory(dir);
  p.start(program, args);
  // Allows five minutes because building a package can be slow; on timeout the output names the
  // tool so the failure says which step hung.
  if (!p.waitForFinished(300000)) return {-1, QStringLiteral("did not finish: ") + program};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

TEST(Package, UnpacksIntoAThrowawayRootWhereTheProgramRuns) {
  const QString build = test::buildDir();
  const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
  const QString cpack = QStandardPaths::findExecutable(QStringLiteral("cpack"));
  // Each missing piece skips rather than fails, so machines without the packaging tools or without
  // a built program still run the rest of the suite.
  if (dpkgDeb.isEmpty()) GTEST_SKIP() << "dpkg-deb is missing: the Debian package cannot be checked here";
  if (cpack.isEmpty() || !QFileInfo::exists(build + QStringLiteral("/CPackConfig.cmake")))
    GTEST_SKIP() << "no CPack configuration in " << build.toStdString();
  if (!QFileInfo::exists(build + QStringLiteral("/quillmere"))) GTEST_SKIP() << "the program is not built";

  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString out = work.filePath(QStringLiteral("out"));
  // The package's layout and the program in it are under test here. tools/package.sh builds the real
  // one, compressed and with its dependencies computed by dpkg-shlibdeps, which takes over a minute on
  // the sanitized binaries of a test build.
  const ToolRun pack = run(cpack, {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                   build + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out,
                                   QStringLiteral("-D"), QStringLiteral("CPACK_DEBIAN_COMPRESSION_TYPE=none"),
                                   QStringLiteral("-D"), QStringLiteral("CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF")});
  ASSERT_EQ(pack.code, 0) << pack.output.toStdString();
  // A single CPack run into a fresh folder must produce exactly one file matching the package name
  // and an underscore.
  const QStringList debs = QDir(out).entryList({QStringLiteral("quillmere_*.deb")}, QDir::Files);
  ASSERT_EQ(debs.size(), 1) << pack.output.toStdString();
  const QString deb = QDir(out).filePath(debs.front());

  // Given several field names, dpkg-deb prints one "Name: value" line per field, which the checks
  // below search.
  const ToolRun fields = run(dpkgDeb, {QStringLiteral("--field"), deb, QStringLiteral("Package"),
                                       QStringLiteral("Architecture"), QStringLiteral("Maintainer")});
  ASSERT_EQ(fields.code, 0) << fields.output.toStdString();
  // The trailing newline makes the match exact, so a package name with a longer suffix would not
  // pass.
  EXPECT_TRUE(fields.output.contains(QStringLiteral("Package: quillmere\n"))) << fields.output.toStdString();
  EXPECT_TRUE(fields.output.contains(QStringLiteral("Maintainer: "))) << fields.output.toStdString();

  const QString root = work.filePath(QStringLiteral("root"));
  // Extraction only unpacks the file tree into the throwaway root; nothing is installed on the
  // system.
  const ToolRun unpack = run(dpkgDeb, {QStringLiteral("-x"), deb, root});
  ASSERT_EQ(unpack.code, 0) << unpack.output.toStdString();

  const QString usr = root + QStringLiteral("/usr");
  const QString expected[] = {
      QStringLiteral("/share/quillmere/assets/sounds/bell.wav"),
      QStringLiteral("/share/quillmere/assets/tray/idle.ico"),
      QStringLiteral("/share/applications/com.verrick.quillmere.desktop"),
      QStringLiteral("/share/metainfo/com.verrick.quillmere.metainfo.xml"),
      QStringLiteral("/share/icons/hicolor/256x256/apps/com.verrick.quillmere.png"),
      QStringLiteral("/share/doc/quillmere/copyright"),
      QStringLiteral("/share/doc/quillmere/changelog.gz"),
  };
  // EXPECT rather than ASSERT, so one run reports every missing file at once.
  for (const QString& file : expected) EXPECT_TRUE(QFileInfo::exists(usr + file)) << file.toStdString();
  const QString program = usr + QStringLiteral("/bin/quillmere");
  // This check stops the test, since everything after it runs the unpacked program.
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << "no /usr/bin/quillmere in the package";

  // The launcher names the program where the package puts it.
  QFile launcher(usr + QStringLiteral("/share/applications/com.verrick.quillmere.desktop"));
  ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
  const QString entry = QString::fromUtf8(launcher.readAll());
  // The quoted absolute path ties the launcher to the packaged binary, and %u lets it pass one URL
  // to the program.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/usr/bin/quillmere\" %u\n"))) << entry.toStdString();

  // The unpacked program finds its assets and the bell's module beside itself.
  EXPECT_EQ(findAssetDir(usr + QStringLiteral("/bin")), usr + QStringLiteral("/share/quillmere/assets"));
  // A candidate must both lie under the unpacked root and load, so a copy found in the build
  // folder or on the system does not satisfy the check.
  const QStringList modules = soundModuleCandidates(usr + QStringLiteral("/bin"));
  EXPECT_TRUE(std::any_of(modules.begin(), modules.end(), [&](const QString& m) {
    return m.startsWith(root) && QLibrary(m).load();
  })) << modules.join(QLatin1Char(' ')).toStdString();

  // Runs the unpacked binary, not the build folder's, so this proves it starts from its packaged
  // place.
  const ToolRun version = run(program, {QStringLiteral("--version")});
  EXPECT_EQ(version.code, 0) << version.output.toStdString();
  EXPECT_TRUE(version.output.startsWith(QStringLiteral("Quillmere "))) << version.output.toStdString();

  const QString data = work.filePath(QStringLiteral("data"));
  // --check only reads: the store comes from a command that writes.
  const ToolRun add = run(program, {QStringLiteral("--data-dir"), data, QStringLiteral("todo"), QStringLiteral("add"),
                                    QStringLiteral("packaged")});
  EXPECT_EQ(add.code, 0) << add.output.toStdString();
  // Runs after the add has created the store in the throwaway data folder, so the check has a
  // database to open.
  const ToolRun check = run(program, {QStringLiteral("--check"), QStringLiteral("--data-dir"), data});
  EXPECT_EQ(check.code, 0) << check.output.toStdString();
  // The store file name is where the add command above is expected to leave it.
  EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/quillmere_db.sqlite"))) << check.output.toStdString();
}

}  // namespace
}  // namespace qm
