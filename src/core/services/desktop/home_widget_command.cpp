#include "core/services/desktop/home_widget_command.h"

#include "base/run_to_completion.h"
#include "core/services/desktop/single_instance.h"
#include "core/services/home_widget.h"
#include "core/services/instance_message.h"

#include <QDeadlineTimer>
#include <QTextStream>

namespace qm {
namespace {

// How long a request waits for a holder that is still starting, or for the action lock.
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(10);

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
  return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
}

ForwardResult forward(const QString& channel, const InstanceMessage& message, const QDeadlineTimer& deadline) {
  return runToCompletion(forwardToPrimary(channel, message, remaining(deadline)));
}

}  // namespace

int runWidgetCli(const QString& dataDir, const QString& uri, const std::function<int()>& actAlone) {
  QTextStream err(stderr);
  QString why;
  if (!parseWidgetUri(uri, &why)) {
    err << "quillmere widget: " << why << "\n";
    return 2;
  }
  // Refused before it acts, whoever would act: the running window too writes widget.json after it.
  if (const std::optional<QString> refused = homeWidgetFileRefusal(dataDir)) {
    err << "quillmere widget: " << *refused << "\n";
    return 1;
  }
  const InstanceChannel channel = instanceChannelFor(dataDir);
  if (!channel.path) {
    err << "quillmere widget: " << channel.error << "\n";
    return 1;
  }
  const QDeadlineTimer deadline(kPatience);
  while (true) {
    if (instanceHeld(*channel.path)) {
      // The running window acts with its live engine, so it never holds a stale timer.
      const ForwardResult result =
          forward(*channel.path, InstanceMessage{InstanceMessageKind::WidgetAction, uri}, deadline);
      if (result == ForwardResult::Delivered) return 0;
      if (result != ForwardResult::NoHolder || deadline.hasExpired()) {
        err << "quillmere widget: "
            << (result == ForwardResult::Refused ? QStringLiteral("the running Quillmere did not take the action")
                                                 : forwardFailureText(result))
            << "\n";
        return 1;
      }
      continue;  // the window closed meanwhile: act alone
    }
    InstanceActionLock lock(*channel.path, remaining(deadline));
    if (!lock.held()) {
      err << "quillmere widget: another action on this data folder is still running\n";
      return 1;
    }
    // A window may have taken the role while we waited; it then waits for this lock before it
    // restores, so hand the action to it instead.
    if (instanceHeld(*channel.path)) continue;
    return actAlone();
  }
}

int runQuickAddCli(const QString& dataDir, const std::function<int(InstanceServer& card)>& showStandalone) {
  QTextStream err(stderr);
  const InstanceChannel channel = instanceChannelFor(dataDir);
  if (!channel.path) {
    err << "quillmere: " << channel.error << "\n";
    return 1;
  }
  const QString card = cardChannelFor(*channel.path);
  const InstanceMessage request{InstanceMessageKind::QuickAdd, {}};
  const QDeadlineTimer deadline(kPatience);
  while (true) {
    // An open card is raised wherever it lives; only then does a window open its own.
    for (const QString& holder : {card, *channel.path}) {
      if (!instanceHeld(holder)) continue;
      const ForwardResult result = forward(holder, request, deadline);
      if (result == ForwardResult::Delivered) return 0;
      if (result != ForwardResult::NoHolder || deadline.hasExpired()) {
        err << "quillmere: " << forwardFailureText(result) << "\n";
        return 1;
      }
    }
    if (auto server = InstanceServer::tryBecomePrimary(card)) return showStandalone(*server);
    if (deadline.hasExpired()) {
      err << "quillmere: " << forwardFailureText(ForwardResult::NoAnswer) << "\n";
      return 1;
    }
  }
}

}  // namespace qm
