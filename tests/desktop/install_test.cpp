// `cmake --install` lays Quillmere out as a Linux desktop application, and the installed program finds
// its assets.

#include "core/services/asset_paths.h"
#include "core/services/desktop/sound_effect_player.h"
#include "desktop_test_paths.h"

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

// code stays -1 when the tool timed out or crashed.
struct ToolRun {
  int code = -1;
  QString output;
};

// stdout and stderr are merged so that the output shown on failure holds the tool's errors as
// well. A run that does not finish within 120000 ms (two minutes) returns {-1, ""}, and a crash
// returns -1 with whatever was printed.
ToolRun run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(120000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

// Runs only from a configured CMake build folder that has the built program. The install goes into
// a temporary prefix that is removed when the test ends.
TEST(Install, PutsTheProgramAssetsLauncherIconsAndMetadataInTheirXdgPlaces) {
  const QString build = test::buildDir();
  const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
  if (cmake.isEmpty() || !QFileInfo::exists(build + QStringLiteral("/CMakeCache.txt")))
    GTEST_SKIP() << "no CMake build folder";
  if (!QFileInfo::exists(build + QStringLiteral("/quillmere"))) GTEST_SKIP() << "the program is not built";

  QTemporaryDir prefix;
  const ToolRun install = run(cmake, {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix.path()});
  ASSERT_EQ(install.code, 0) << install.output.toStdString();

  const QString root = prefix.path();
  // Samples every installed area: the program, assets, launcher, metainfo, and the smallest and
  // largest themed icons.
  const QString expected[] = {
      QStringLiteral("/bin/quillmere"),
      QStringLiteral("/share/quillmere/assets/images/icon.png"),
      QStringLiteral("/share/quillmere/assets/sounds/bell.wav"),
      QStringLiteral("/share/quillmere/assets/tray/idle.ico"),
      QStringLiteral("/share/quillmere/assets/tray/break_12-22.png"),
      QStringLiteral("/share/applications/com.verrick.quillmere.desktop"),
      QStringLiteral("/share/metainfo/com.verrick.quillmere.metainfo.xml"),
      QStringLiteral("/share/icons/hicolor/16x16/apps/com.verrick.quillmere.png"),
      QStringLiteral("/share/icons/hicolor/512x512/apps/com.verrick.quillmere.png"),
  };
  for (const QString& file : expected) EXPECT_TRUE(QFileInfo::exists(root + file)) << file.toStdString();
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/bin/quillmere")).isExecutable());

  // The launcher starts the installed program by its full path, so a prefix off PATH works too.
  QFile launcher(root + QStringLiteral("/share/applications/com.verrick.quillmere.desktop"));
  ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
  const QString entry = QString::fromUtf8(launcher.readAll());
  // The quoted absolute Exec path keeps a prefix containing spaces working. %u passes a single
  // URL, which the MimeType line below lets the quillmere: scheme open.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"") + root + QStringLiteral("/bin/quillmere\" %u\n")))
      << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=x-scheme-handler/quillmere;\n")));

  // The installed program looks under ../share/quillmere/assets, and finds the bell's module.
  EXPECT_EQ(findAssetDir(root + QStringLiteral("/bin")), root + QStringLiteral("/share/quillmere/assets"));
  // At least one candidate must lie inside the prefix and really load, so a copy left in the build
  // tree cannot satisfy the check.
  const QStringList modules = soundModuleCandidates(root + QStringLiteral("/bin"));
  EXPECT_TRUE(std::any_of(modules.begin(), modules.end(), [&](const QString& m) {
    return m.startsWith(root) && QLibrary(m).load();
  })) << modules.join(QLatin1Char(' ')).toStdString();

  // Each validator is optional. A missing one is reported as a skip at the end, after the file
  // checks have already counted.
  const QString desktop = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (!desktop.isEmpty()) {
    const ToolRun v = run(desktop, {root + QStringLiteral("/share/applications/com.verrick.quillmere.desktop")});
    EXPECT_EQ(v.code, 0) << v.output.toStdString();
    EXPECT_FALSE(v.output.contains(QStringLiteral("error"))) << v.output.toStdString();
  }
  const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
  if (!appstream.isEmpty()) {
    const ToolRun v = run(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                      root + QStringLiteral("/share/metainfo/com.verrick.quillmere.metainfo.xml")});
    EXPECT_EQ(v.code, 0) << v.output.toStdString();
  }
  if (desktop.isEmpty() || appstream.isEmpty()) GTEST_SKIP() << "validators missing: files checked, not validated";
}

}  // namespace
}  // namespace qm
