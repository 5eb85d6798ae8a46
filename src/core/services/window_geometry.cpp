/*
 * Computes the main window's starting geometry from a JSON store keyed by screen setup, and reads
 * and writes that store. windowStartFor tries the entry for the current setup, then the entry
 * named by "last", then a default fit. Each path fits the rectangle into a screen's client room
 * and caps the minimum size at it. rememberPlacement stamps each entry with a rising order, so the
 * oldest is dropped once more than eight are stored.
 */
#include "core/services/window_geometry.h"

#include "base/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace qm {
namespace {

// The frame a window manager adds, in device pixels: a title bar above, thin borders elsewhere.
constexpr int kFrameTop = 40;
constexpr int kFrameEdge = 8;
// Setups remembered; the least recently saved goes first.
constexpr int kMaxSetups = 8;
// Larger files are refused before parsing, and no more than this many bytes are read.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// Converts device pixels to logical pixels, rounding up; the scale is floored at 0.1 so zero or
// negative scales do not divide by zero. Example: 40 at scale 1.5 gives ceil(26.67) = 27.
int logical(int devicePixels, double scale) {
  return int(std::ceil(devicePixels / std::max(scale, 0.1)));
}

// The part of `available` where a window's client area may lie with its frame on screen.
QRect clientRoom(const QRect& available, double scale) {
  const int edge = logical(kFrameEdge, scale);
  const QRect room = available.adjusted(edge, logical(kFrameTop, scale), -edge, -edge);
  // When the screen is too small for the inset, the whole available area is used.
  return room.isValid() ? room : available;
}

QRect centred(const QSize& size, const QRect& in) {
  QRect r(QPoint(0, 0), size);
  r.moveCenter(in.center());
  return r;
}

QRect fitInto(const QRect& geometry, const QRect& room) {
  const QSize size = geometry.size().boundedTo(room.size()).expandedTo(QSize(1, 1));
  // The upper bound is the last x at which the window still ends inside the room; max keeps it
  // from dropping below left, so the clamp bounds stay ordered. Example: left 0, right 999, width
  // 400 gives x in 0…600.
  const int x = std::clamp(geometry.x(), room.left(), std::max(room.left(), room.right() - size.width() + 1));
  const int y = std::clamp(geometry.y(), room.top(), std::max(room.top(), room.bottom() - size.height() + 1));
  return {QPoint(x, y), size};
}

qint64 overlap(const QRect& a, const QRect& b) {
  const QRect i = a.intersected(b);
  // The area is computed in 64 bits; disjoint rectangles give 0.
  return i.isValid() ? qint64(i.width()) * i.height() : 0;
}

std::optional<int> intIn(const QJsonObject& o, const char* key, int low, int high) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  // Fractions and values out of range are rejected, as are non-numbers above.
  if (d != std::floor(d) || d < low || d > high) return std::nullopt;
  return int(d);
}

}  // namespace

QString screenSetupKey(const QList<ScreenInfo>& screens) {
  QStringList parts;
  for (const ScreenInfo& s : screens) {
    parts << QStringLiteral("%1 %2,%3 %4x%5 @%6")
                 .arg(s.name)
                 .arg(s.geometry.x())
                 .arg(s.geometry.y())
                 .arg(s.geometry.width())
                 .arg(s.geometry.height())
                 .arg(s.scale, 0, 'g', 4);
  }
  // Sorting the text parts is what makes the key independent of screen order.
  parts.sort();
  return parts.join(QLatin1Char(';'));
}

WindowStart firstStartFit(const QRect& available, double scale) {
  const QRect room = clientRoom(available, scale);
  const QSize size = kDefaultWindowSize.boundedTo(room.size()).expandedTo(QSize(1, 1));
  return {centred(size, room), kMinimumWindowSize.boundedTo(size), false};
}

QRect pulledOnScreen(const QRect& geometry, const QList<ScreenInfo>& screens) {
  if (screens.isEmpty()) return geometry;
  const ScreenInfo* best = &screens.front();
  // most starts at 0, so with no overlap at all the first screen is kept, and ties keep the
  // earlier screen.
  qint64 most = 0;
  for (const ScreenInfo& s : screens) {
    if (const qint64 o = overlap(geometry, s.available); o > most) {
      most = o;
      best = &s;
    }
  }
  return fitInto(geometry, clientRoom(best->available, best->scale));
}

std::optional<WindowPlacement> placementIn(const QJsonObject& store, const QString& key) {
  const QJsonValue entry = store.value(QStringLiteral("setups")).toObject().value(key);
  if (!entry.isObject()) return std::nullopt;
  const QJsonObject o = entry.toObject();
  const auto x = intIn(o, "x", -1000000, 1000000);
  const auto y = intIn(o, "y", -1000000, 1000000);
  const auto w = intIn(o, "width", 1, 100000);
  const auto h = intIn(o, "height", 1, 100000);
  if (!x || !y || !w || !h) return std::nullopt;
  return WindowPlacement{QRect(*x, *y, *w, *h), o.value(QStringLiteral("maximized")).toBool(false)};
}

WindowStart windowStartFor(const QJsonObject& store, const QList<ScreenInfo>& screens) {
  if (screens.isEmpty()) return {QRect(QPoint(0, 0), kDefaultWindowSize), kMinimumWindowSize, false};
  const ScreenInfo& primary = screens.front();
  if (const auto here = placementIn(store, screenSetupKey(screens))) {
    const QRect g = pulledOnScreen(here->geometry, screens);
    return {g, kMinimumWindowSize.boundedTo(g.size()), here->maximized};
  }
  // A new setup: the size used last, centred on the primary screen.
  if (const auto last = placementIn(store, store.value(QStringLiteral("last")).toString())) {
    const QRect room = clientRoom(primary.available, primary.scale);
    // The size is capped to the room before centring, and fitInto then snaps the position into the
    // room's bounds.
    const QRect g = fitInto(centred(last->geometry.size().boundedTo(room.size()), room), room);
    return {g, kMinimumWindowSize.boundedTo(g.size()), last->maximized};
  }
  return firstStartFit(primary.available, primary.scale);
}

QJsonObject rememberPlacement(QJsonObject store, const QString& key, const WindowPlacement& placement) {
  QJsonObject setups = store.value(QStringLiteral("setups")).toObject();
  int order = 0;
  // The new entry's order is one above the highest stored; an entry without an order counts as 0.
  for (auto it = setups.begin(); it != setups.end(); ++it)
    order = std::max(order, it.value().toObject().value(QStringLiteral("order")).toInt());
  setups.insert(key, QJsonObject{{QStringLiteral("x"), placement.geometry.x()},
                                 {QStringLiteral("y"), placement.geometry.y()},
                                 {QStringLiteral("width"), placement.geometry.width()},
                                 {QStringLiteral("height"), placement.geometry.height()},
                                 {QStringLiteral("maximized"), placement.maximized},
                                 {QStringLiteral("order"), order + 1}});
  // Each pass drops the entry with the lowest order; on a tie, the first in the object's key order
  // goes.
  while (setups.size() > kMaxSetups) {
    auto oldest = setups.begin();
    for (auto it = setups.begin(); it != setups.end(); ++it) {
      if (it.value().toObject().value(QStringLiteral("order")).toInt() <
          oldest.value().toObject().value(QStringLiteral("order")).toInt())
        oldest = it;
    }
    setups.erase(oldest);
  }
  store.insert(QStringLiteral("setups"), setups);
  store.insert(QStringLiteral("last"), key);
  return store;
}

QString windowStoreFile(const QString& dataDir) {
  return QDir(dataDir).filePath(QStringLiteral("window.json"));
}

QJsonObject readWindowStore(const QString& dataDir) {
  const QString path = windowStoreFile(dataDir);
  const QFileInfo info(path);
  // A dangling symlink does not exist, so isSymLink is tested first to log it rather than treat it
  // as missing.
  if (!info.isSymLink() && !info.exists()) return {};
  if (info.isSymLink() || !info.isFile()) {
    log::debug(QStringLiteral("Window geometry ignored: %1 is not a regular file").arg(path));
    return {};
  }
  if (info.size() > kMaxFileBytes) {
    log::debug(QStringLiteral("Window geometry ignored: %1 is too large").arg(path));
    return {};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    log::debug(QStringLiteral("Window geometry ignored: %1: %2").arg(path, file.errorString()));
    return {};
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxFileBytes), &error);
  if (!doc.isObject()) {
    log::debug(QStringLiteral("Window geometry ignored: %1 is not a JSON object").arg(path));
    return {};
  }
  return doc.object();
}

bool writeWindowStore(const QString& dataDir, const QJsonObject& store) {
  const QString path = windowStoreFile(dataDir);
  const QFileInfo info(path);
  // A symlink at the path is refused even when its target is a regular file.
  if (info.isSymLink() || (info.exists() && !info.isFile())) {
    log::debug(QStringLiteral("Window geometry not saved: %1 is not a regular file").arg(path));
    return false;
  }
  QDir().mkpath(dataDir);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old file whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(store).toJson(QJsonDocument::Compact)) < 0 ||
      !file.commit()) {
    log::debug(QStringLiteral("Window geometry not saved: %1: %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

}  // namespace qm
