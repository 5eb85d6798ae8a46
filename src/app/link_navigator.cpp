#include "app/link_navigator.h"

#include "app/main_shell.h"

namespace qm {

bool ShellLinkNavigator::hasContext() const {
  return shell_ && shell_->hasFirstFrame();
}

void ShellLinkNavigator::showTaskEditSheet(std::optional<Task> task) {
  if (!hasContext()) return;
  shell_->bringToFront();
  shell_->openTaskEditor(std::move(task), std::nullopt);
}

}  // namespace qm
