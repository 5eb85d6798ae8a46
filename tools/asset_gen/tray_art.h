#pragma once

#include <QImage>
#include <QString>

namespace qm::assets {

// The tray icon `name` ("idle", "work_00" … "work_12", "break_00" … "break_12") at `size` pixels:
// the tomato (work) or the cup (break) inside a ring that fills clockwise from the top, one twelfth
// per frame; frame 12 (a finished phase) is a full golden ring. "idle" is the tomato alone.
QImage trayIcon(const QString& name, int size);

// The application icon: the painted tomato on a transparent square.
QImage appIcon(int size);

}  // namespace qm::assets
