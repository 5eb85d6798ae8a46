#include "core/services/desktop/home_widget_command.h"

#include "base/run_to_completion.h"
#include "cli/widget_command.h"
#include "core/services/desktop/single_instance.h"
#include "core/services/home_widget.h"
#include "core/services/instance_message.h"

#include <QTextStream>

namespace qm {

int runWidgetCli(const QString& dataDir, const QString& uri) {
  QTextStream err(stderr);
  QString why;
  if (!parseWidgetUri(uri, &why)) {
    err << "quillmere widget: " << why << "\n";
    return 2;
  }
  const QString channel = instanceChannelFor(dataDir);
  const std::unique_ptr<InstanceServer> alone = InstanceServer::tryBecomePrimary(channel);
  if (alone) return runWidgetCommand(uri, dataDir, err);
  // The running instance acts with its live engine, so its window never holds a stale timer.
  const ForwardResult result =
      runToCompletion(forwardToPrimary(channel, InstanceMessage{InstanceMessageKind::WidgetAction, uri}));
  if (result == ForwardResult::Delivered) return 0;
  err << "quillmere widget: the running Quillmere did not take the action\n";
  return 1;
}

int runQuickAddCli(const QString& dataDir, const std::function<int()>& showStandalone) {
  const QString channel = instanceChannelFor(dataDir);
  const std::unique_ptr<InstanceServer> alone = InstanceServer::tryBecomePrimary(channel);
  if (alone) return showStandalone();
  const ForwardResult result =
      runToCompletion(forwardToPrimary(channel, InstanceMessage{InstanceMessageKind::QuickAdd, {}}));
  if (result == ForwardResult::Delivered) return 0;
  QTextStream(stderr) << "quillmere: the running Quillmere did not take the quick-add request\n";
  return 1;
}

}  // namespace qm
