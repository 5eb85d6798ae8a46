#pragma once

// The process side of `quillmere widget URI` and `quillmere --quick-add`: with a Quillmere running on
// the same data folder the request is forwarded over its single-instance channel; otherwise this
// process acts alone (and holds the instance lock meanwhile, so a start cannot race it).

#include <QString>

#include <functional>

class QApplication;

namespace qm {

// `quillmere widget URI` (needs a QCoreApplication). A malformed URI is refused before anything is
// opened: one line on stderr, exit code 2.
int runWidgetCli(const QString& dataDir, const QString& uri);

// `quillmere --quick-add` (needs a QApplication): forwards to a running instance, else runs
// `showStandalone` (the card on its own registry) and returns its exit code.
int runQuickAddCli(const QString& dataDir, const std::function<int()>& showStandalone);

}  // namespace qm
