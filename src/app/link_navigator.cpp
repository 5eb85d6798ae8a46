/*
 * Connects link handling to the main shell. ShellLinkNavigator passes task-editor requests to the
 * shell only after its first frame. installSignInConfirmation gives the auth service a handler
 * that returns a coroutine asking the user about a sign-in link. It also shows a snack bar for
 * each failed link, unless the manual login dialog is visible.
 */
#include "app/link_navigator.h"

#include "app/main_shell.h"

namespace qm {

bool ShellLinkNavigator::hasContext() const {
  return shell_ && shell_->hasFirstFrame();
}

void ShellLinkNavigator::showTaskEditSheet(std::optional<Task> task) {
  // A request that arrives before the first frame, or after the shell is gone, is dropped.
  if (!hasContext()) return;
  shell_->bringToFront();
  shell_->openTaskEditor(std::move(task), std::nullopt);
}

}  // namespace qm

#include "core/registry.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/sync_indicator_logic.h"
#include "l10n/app_localizations.h"

#include <QDialog>

namespace qm {

namespace {

QCoro::Task<bool> askAboutSignInLink(QPointer<MainShell> shell, std::shared_ptr<const AppLocalizations> strings,
                                     SignInConfirmation request) {
  // The shell is held by QPointer because the dialog is awaited; a shell already destroyed answers
  // false.
  if (!shell) co_return false;
  const AppLocalizations& s = *strings;
  shell->bringToFront();
  ChoiceDialogSpec spec;
  spec.title = request.replacing ? s.linkSwitchTitle() : s.linkSignInTitle();
  // With replacing set, the text is the switch text, a blank line, the account label with the
  // link's email (or the no-email text), then a line naming the current account.
  QString text = (request.replacing ? s.linkSwitchText() : s.linkSignInText()) + QStringLiteral("\n\n") +
                 s.linkAccountLabel() + (request.email.isEmpty() ? s.linkAccountNoEmail() : request.email);
  if (request.replacing) {
    text += QStringLiteral("\n") + s.linkCurrentAccountLabel() +
            (request.currentEmail.isEmpty() ? s.linkAccountNoEmail() : request.currentEmail);
  }
  spec.text = text;
  spec.no = DialogAnswer{s.cancel(), DialogButtonLook::Filled, QStringLiteral("signInLinkCancel")};
  spec.yes = DialogAnswer{request.replacing ? s.linkSwitchConfirm() : s.linkSignInConfirm(),
                          request.replacing ? DialogButtonLook::Danger : DialogButtonLook::Text,
                          QStringLiteral("signInLinkConfirm")};
  spec.objectName = QStringLiteral("signInLinkDialog");
  spec.titleName = QStringLiteral("signInLinkDialogTitle");
  spec.textName = QStringLiteral("signInLinkDialogText");
  co_return co_await confirmDialog(shell, spec);
}

}  // namespace

void installSignInConfirmation(Registry& registry, MainShell* shell) {
  QPointer<MainShell> guarded(shell);
  Registry* r = &registry;
  // The strings are fetched on each request, so the dialog uses the language current at that time.
  registry.authServiceProvider().setConfirmHandler([guarded, r](SignInConfirmation request) {
    return askAboutSignInLink(guarded, r->stringsProvider(), std::move(request));
  });
  QObject::connect(
      &registry.authServiceProvider(), &AuthService::linkFailed, shell, [guarded, r](const SignInFailure& failure) {
        if (!guarded) return;
        // The waiting sheet of Log in shows it itself.
        const auto* sheet = guarded->window()->findChild<QDialog*>(QStringLiteral("manualLoginDialog"));
        if (sheet && sheet->isVisible()) return;
        const std::shared_ptr<const AppLocalizations> strings = r->stringsProvider();
        guarded->bringToFront();
        guarded->snackBars()->show(strings->loginFailed() + QStringLiteral(": ") + signInFailureText(failure, *strings),
                                   {}, std::chrono::seconds(8));
      });
}

}  // namespace qm
