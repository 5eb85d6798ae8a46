// Writes Quillmere's generated assets into a source tree:
//   assets/tray/<name>-<size>.png and <name>.ico   the 27 tray icons
//   assets/images/icon.png                         the notification and window icon
//   assets/sounds/bell.wav                         the end-of-phase bell
//   packaging/linux/icons/hicolor/<n>x<n>/apps/com.verrick.quillmere.png
// Usage: qm_asset_gen SOURCE_DIR

#include "bell_synth.h"
#include "ico_writer.h"
#include "tray_art.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
  // Missing parent directories are created first, so a fresh tree works; a failed mkpath shows up
  // as the open failing below.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A short write counts as a failure, just like a failed open.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

bool writeImage(const QString& path, const QImage& image) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!image.save(path, "PNG")) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

// Gives 27 names: "idle", then work_00 to work_12 and break_00 to break_12. The frame is
// zero-padded to two digits because trayIcon reads the last two characters as the frame.
QStringList trayNames() {
  QStringList names{QStringLiteral("idle")};
  for (const QString& phase : {QStringLiteral("work_"), QStringLiteral("break_")})
    for (int f = 0; f <= 12; ++f) names << phase + QStringLiteral("%1").arg(f, 2, 10, QLatin1Char('0'));
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Exactly one argument after the program name is accepted; misuse exits with 2, which differs
  // from the 1 returned for failed writes.
  if (args.size() != 2) {
    QTextStream(stderr) << "usage: qm_asset_gen SOURCE_DIR\n";
    return 2;
  }
  const QDir root(args[1]);
  // Writes fold into ok with &=, so every file is still attempted after a failure, and the exit
  // code reports whether any write failed.
  bool ok = true;

  const int pngSizes[] = {16, 22, 24, 32, 48, 64};
  // The .ico sizes include 20 and 40, which the PNGs lack, so each name gets six PNG files and one
  // seven-image icon.
  const int icoSizes[] = {16, 20, 24, 32, 40, 48, 64};
  for (const QString& name : trayNames()) {
    for (int size : pngSizes)
      ok &= writeImage(root.filePath(QStringLiteral("assets/tray/%1-%2.png").arg(name).arg(size)),
                       qm::assets::trayIcon(name, size));
    QList<QImage> images;
    for (int size : icoSizes) images << qm::assets::trayIcon(name, size);
    ok &= writeFile(root.filePath(QStringLiteral("assets/tray/%1.ico").arg(name)), qm::assets::icoFile(images));
  }

  ok &= writeImage(root.filePath(QStringLiteral("assets/images/icon.png")), qm::assets::appIcon(256));
  // The path uses %1 twice, so one arg fills both: 48 gives 48x48.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
    ok &= writeImage(
        root.filePath(QStringLiteral("packaging/linux/icons/hicolor/%1x%1/apps/com.verrick.quillmere.png").arg(size)),
        qm::assets::appIcon(size));

  ok &= writeFile(root.filePath(QStringLiteral("assets/sounds/bell.wav")), qm::assets::bellWav());
  return ok ? 0 : 1;
}
