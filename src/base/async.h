#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qm {

// Starts a task without waiting for it. Any exception it ends with is written to the debug log
// prefixed with `what`, never dropped silently and never allowed to escape into the event loop.
void detach(QCoro::Task<> task, QString what = {});

}  // namespace qm
