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

namespace qm {

class Registry;

// The question asked before a sign-in link that was not started here (or that would replace the
// signed-in account) is accepted: a dialog over the shell naming the link's account ("signInLinkDialog",
// answers "signInLinkCancel" and "signInLinkConfirm"). Cancel is the stronger, focused answer. A link
// that fails is said in a notice over the shell, in the interface language, unless the waiting sheet
// of Log in is open (it shows the reason itself).
void installSignInConfirmation(Registry& registry, MainShell* shell);

}  // namespace qm
