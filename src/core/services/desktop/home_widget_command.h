#pragma once

// The process side of `quillmere widget URI` and `quillmere --quick-add`. Neither ever takes the
// primary role, so a window started meanwhile still comes up and serves every later request.
// - widget: with a Quillmere window on the same data folder the action is forwarded and performed
//   by its live engine; otherwise this process performs it on the store under the action lock, so
//   simultaneous actions run one after the other and a starting window restores after them.
// - quick add: one card per user and data folder. An open standalone card is raised; else a running
//   window opens (or raises) its card; else this process shows a standalone card and holds the card
//   channel until it closes.

#include <QString>

#include <functional>

class QApplication;

namespace qm {

class InstanceServer;

// `quillmere widget URI` (needs a QCoreApplication). A malformed URI is refused before anything is
// opened: one line on stderr, exit code 2. Anything but a regular file at widget.json (a link, a
// FIFO) is refused before the action is forwarded or performed: one line, exit code 1. With no window
// to forward to, `actAlone` performs the action in this process under the action lock and gives the
// exit code.
int runWidgetCli(const QString& dataDir, const QString& uri, const std::function<int()>& actAlone);

// `quillmere --quick-add` (needs a QApplication): forwards as above, else runs `showStandalone` with
// the card channel (which it serves from then on) and returns its exit code.
int runQuickAddCli(const QString& dataDir, const std::function<int(InstanceServer& card)>& showStandalone);

}  // namespace qm
