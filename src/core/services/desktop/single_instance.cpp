// What every platform shares: holding requests until the holder is ready, performing them, and the
// launchers' texts. The sockets and locks are in single_instance_posix.cpp and
// windows/single_instance_windows.cpp.

#include "core/services/desktop/single_instance.h"

#include "base/async.h"
#include "base/log.h"
#include "core/deep_links.h"

#include <QMetaMethod>

#include <exception>

namespace qm {
namespace {

// Answers exactly once. The answer is false when the handler throws, whether on the call or while
// awaited, or when its task returns false; otherwise it is the task's result.
QCoro::Task<> runWidgetAction(InstanceServer::WidgetActionHandler handler, QString uri,
                              std::function<void(bool)> answer) {
  bool done = false;
  try {
    auto op = handler(uri);
    done = co_await std::move(op);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Single instance: widget action failed: ") + QString::fromUtf8(e.what()));
  }
  answer(done);
}

}  // namespace

// The card channel is the given channel with "-card" appended, so "ch" becomes "ch-card".
QString cardChannelFor(const QString& channel) {
  return channel + QStringLiteral("-card");
}

void InstanceServer::feed(CommandLineLinkSource& links) {
  // Each later linkReceived emission reaches links.deliver. A second call would connect again and
  // deliver every link twice.
  connect(this, &InstanceServer::linkReceived, &links, &CommandLineLinkSource::deliver);
}

void InstanceServer::setWidgetActionHandler(WidgetActionHandler handler) {
  widgetAction_ = std::move(handler);
}

void InstanceServer::open() {
  open_ = true;
  // The held list is moved out before the loop. A request arriving during a perform, with open_
  // already true, then goes straight to perform instead of into the list being walked. clear()
  // leaves the moved-from vector empty.
  auto held = std::move(held_);
  held_.clear();
  for (const auto& [message, answer] : held) perform(message, answer);
}

void InstanceServer::handle(const InstanceMessage& message, std::function<void(bool)> answer) {
  // A primary still starting keeps the request (and the sender waiting) until it can perform it.
  if (!open_) {
    // The answer is kept with the message, so the sender gets no reply until open() performs it.
    held_.emplace_back(message, std::move(answer));
    return;
  }
  perform(message, answer);
}

// A signal counts as served only while something is connected to it; a widget action needs a
// handler set.
bool InstanceServer::receives(InstanceMessageKind kind) const {
  switch (kind) {
    case InstanceMessageKind::Show:
      return isSignalConnected(QMetaMethod::fromSignal(&InstanceServer::showRequested));
    case InstanceMessageKind::Link:
      return isSignalConnected(QMetaMethod::fromSignal(&InstanceServer::linkReceived));
    case InstanceMessageKind::QuickAdd:
      return isSignalConnected(QMetaMethod::fromSignal(&InstanceServer::quickAddRequested));
    case InstanceMessageKind::WidgetAction:
      return bool(widgetAction_);
  }
  // Reached only for a kind value outside the enumeration.
  return false;
}

void InstanceServer::perform(const InstanceMessage& message, const std::function<void(bool)>& answer) {
  if (!receives(message.kind)) {
    log::debug(QStringLiteral("Single instance: refused a request this process does not serve (kind %1)")
                   .arg(int(message.kind)));
    answer(false);
    return;
  }
  switch (message.kind) {
    case InstanceMessageKind::Show:
      Q_EMIT showRequested();
      break;
    case InstanceMessageKind::Link: {
      // A payload that instanceLink cannot turn into a link is answered false, and nothing is
      // emitted.
      const auto link = instanceLink(message.payload);
      if (!link) {
        answer(false);
        return;
      }
      Q_EMIT linkReceived(*link);
      break;
    }
    case InstanceMessageKind::QuickAdd:
      Q_EMIT quickAddRequested();
      break;
    case InstanceMessageKind::WidgetAction:
      // Answered once the action has run, so the sender's exit code says whether it happened.
      detach(runWidgetAction(widgetAction_, message.payload, answer), QStringLiteral("Single instance: "));
      return;
  }
  // Show, a valid Link and QuickAdd are acknowledged once their signal's emission has returned.
  answer(true);
}

QString forwardFailureText(ForwardResult result) {
  switch (result) {
    case ForwardResult::Delivered:
      return {};
    case ForwardResult::Refused:
      return QStringLiteral("the running Quillmere refused the request");
    case ForwardResult::NoAnswer:
      return QStringLiteral("another Quillmere holds this data folder but does not answer");
    case ForwardResult::NoHolder:
      return QStringLiteral("no Quillmere is running on this data folder");
    case ForwardResult::Untrusted:
      return QStringLiteral("the Quillmere channel belongs to another user; nothing was sent");
  }
  return {};
}

}  // namespace qm
