#pragma once

// Where the application's asset files live. They are found from the executable's folder, never from
// the working directory: launched at login or by a link, the working directory is somewhere else.

#include <QString>

namespace qm {

// The assets folder (holding tray/, sounds/, images/) for an executable in `executableDir`: the
// "assets" folder beside it (build tree, portable copy), else "../share/quillmere/assets" (installed
// under a prefix). When neither exists the folder beside the executable is returned, so a missing file
// is reported under the path where it was expected.
QString findAssetDir(const QString& executableDir);

// findAssetDir() for the running executable.
QString applicationAssetDir();

// Paths of the individual assets inside an assets folder.
QString trayIconFile(const QString& assetDir, const QString& name, int size);  // PNG, one size
QString trayIconIcoFile(const QString& assetDir, const QString& name);         // ICO, every size
QString soundFile(const QString& assetDir, const QString& name);
QString appIconFile(const QString& assetDir);

// Pixel sizes of the PNG tray icons.
inline constexpr int kTrayIconSizes[] = {16, 22, 24, 32, 48, 64};

}  // namespace qm
