#pragma once

#include "data/local/records.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

class Registry;

// The root navigator as the link router sees it: no context until the first frame is drawn.
class LinkNavigator {
 public:
  virtual ~LinkNavigator() = default;
  virtual bool hasContext() const = 0;
  // Opens the task editor on `task`, or for a new top-level task when absent.
  virtual void showTaskEditSheet(std::optional<Task> task) = 0;
};

// The platform's app-link interface: the link that launched the process and a stream of later ones.
class LinkSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual std::optional<QUrl> initialLink() = 0;

 Q_SIGNALS:
  void linkReceived(const QUrl& link);
};

// Links given on the command line: the first argument with the quillmere scheme is the initial link
// (read leniently; one that still does not parse is logged as ignored); later links (forwarded by a
// second launch) are fed in with deliver().
class CommandLineLinkSource final : public LinkSource {
  Q_OBJECT
 public:
  explicit CommandLineLinkSource(const QStringList& args, QObject* parent = nullptr);
  std::optional<QUrl> initialLink() override { return initial_; }
  void deliver(const QUrl& link) { Q_EMIT linkReceived(link); }

 private:
  std::optional<QUrl> initial_;
};

// Routes one quillmere:// link: sign-in callbacks, "edit-task", "new-task", "open"; anything else is
// logged and dropped. `navigator` may be null (no user interface yet).
QCoro::Task<> _handleAppLink(QUrl uri, Registry& registry, LinkNavigator* navigator);

// Routes the launching link (guarded: a failure is logged), then every later link of `source`
// for as long as the registry lives.
QCoro::Task<> _initDeepLinks(Registry& registry, LinkSource& source, LinkNavigator* navigator);

}  // namespace qm
