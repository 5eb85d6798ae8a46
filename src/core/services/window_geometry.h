#pragma once

// Where the main window opens: remembered per screen setup, fitted to the screen on a first start.
//
// The window's size, position and maximised state are kept in "window.json" in the data folder, one
// entry per screen setup (the screens' names, areas and scale factors), so a laptop docked and
// undocked reopens where it stood on each. The file belongs to this machine and this user only: it
// is not in the store (not synced, not in backups, no store write while dragging a window).
//
// Geometry is the window's normal (not maximised) client area in logical pixels. A remembered
// window is pulled back whole onto the available area of the screen it overlaps most (else the
// primary screen) and shrunk to fit it; a setup seen for the first time opens at the size used last,
// centred on the primary screen; with no entry at all the window opens at 360 × 700, shrunk to what
// the screen offers. Room for the window frame that the window manager adds is kept in device
// pixels (so, at a scale factor of 2, half as many logical pixels).

#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace qm {

inline constexpr QSize kDefaultWindowSize{360, 700};
inline constexpr QSize kMinimumWindowSize{300, 500};

struct ScreenInfo {
  QString name;
  QRect geometry;   // logical pixels
  QRect available;  // logical pixels, without panels and docks
  double scale = 1.0;
};

struct WindowPlacement {
  QRect geometry;
  bool maximized = false;
};

// How the window starts: its normal geometry, its minimum size (never larger than the screen
// allows) and whether it is maximised.
struct WindowStart {
  QRect geometry;
  QSize minimum;
  bool maximized = false;
};

// The key of a screen setup: the same screens in any order give the same key.
QString screenSetupKey(const QList<ScreenInfo>& screens);

// The first start on a screen: the default size shrunk to `available` less room for the frame,
// centred in it.
WindowStart firstStartFit(const QRect& available, double scale);

// `geometry` moved and shrunk as little as needed to lie, with its frame, inside one of `screens`
// (the one it overlaps most, else the first, which is the primary).
QRect pulledOnScreen(const QRect& geometry, const QList<ScreenInfo>& screens);

// Where the window starts for `screens` (primary first) with the remembered `store`.
WindowStart windowStartFor(const QJsonObject& store, const QList<ScreenInfo>& screens);

// `store` with `placement` remembered for the setup `key` (the most recent few setups are kept).
QJsonObject rememberPlacement(QJsonObject store, const QString& key, const WindowPlacement& placement);

// The remembered entry of a setup, if it is there and sound.
std::optional<WindowPlacement> placementIn(const QJsonObject& store, const QString& key);

QString windowStoreFile(const QString& dataDir);
// The file's object: empty when missing, not a regular file, too large or not a JSON object (one log
// line says why, except when missing).
QJsonObject readWindowStore(const QString& dataDir);
// Replaces the file atomically; refuses (one log line, false) when the name is taken by anything but
// a regular file.
bool writeWindowStore(const QString& dataDir, const QJsonObject& store);

}  // namespace qm
