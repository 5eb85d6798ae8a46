#pragma once

#include "core/deep_links.h"

#include <QPointer>

namespace qm {

class MainShell;

// The root navigator as the link router sees it: it has a context once the shell has drawn its first
// frame, and opens the task editor through the shell (bringing the window to the front first).
class ShellLinkNavigator final : public LinkNavigator {
 public:
  void setShell(MainShell* shell) { shell_ = shell; }
  bool hasContext() const override;
  void showTaskEditSheet(std::optional<Task> task) override;

 private:
  QPointer<MainShell> shell_;
};

}  // namespace qm
