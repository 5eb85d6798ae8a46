/*
 * Runs one widget action against the given data folder to completion and, when it is refused or
 * fails, reports why on `err`.
 */
#include "cli/widget_command.h"

#include "base/clock.h"
#include "base/run_to_completion.h"
#include "features/widget/widget_actions.h"

#include <QTextStream>

namespace qm {

int runWidgetCommand(QString uri, QString dataDir, QTextStream& err) {
  QString error;
  const int code = runToCompletion(runWidgetInBackground(uri, dataDir, SystemClock::instance(), &error));
  if (code != 0) err << QStringLiteral("quillmere widget: ") << error << '\n';
  err.flush();
  return code;
}

}  // namespace qm
