#pragma once

// `quillmere widget URI` in a process of its own (no window on the data folder): performs the action
// on the store (features/widget) and prints why when it is refused.

#include <QString>

class QTextStream;

namespace qm {

// One line on `err` when the action is refused or fails; the exit code: 0 done, 2 refused, 1 failed.
int runWidgetCommand(QString uri, QString dataDir, QTextStream& err);

}  // namespace qm
