#include "core/deep_links.h"

#include "base/async.h"
#include "base/log.h"
#include "core/registry.h"
#include "data/repositories/task_repository.h"
#include "data/sync/cloud_config.h"

#include <QPointer>
#include <QUrlQuery>

namespace qm {

CommandLineLinkSource::CommandLineLinkSource(const QStringList& args, QObject* parent) : LinkSource(parent) {
  for (const auto& a : args) {
    if (!a.startsWith(QLatin1String("quillmere:"), Qt::CaseInsensitive)) continue;
    // Read leniently: a browser or a shell may hand over a link with a space or another character
    // that strict URL syntax refuses, and the link should still arrive.
    const QUrl url(a.trimmed(), QUrl::TolerantMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("quillmere"), Qt::CaseInsensitive) == 0) {
      initial_ = url;
      break;
    }
    // A sign-in link carries secrets: its text never reaches the log.
    const bool secret = a.contains(QLatin1String("access_token=")) || a.contains(QLatin1String("refresh_token="));
    log::debug(QStringLiteral("Deep link ignored: ") + (secret ? QStringLiteral("(a sign-in link)") : a));
  }
}

namespace {

QCoro::Task<> signInFromCallback(QUrl uri, QPointer<AuthService> auth) {
  std::exception_ptr failure;
  try {
    if (auth) co_await auth->signInFromLink(uri);
  } catch (const std::exception& e) {
    // No stack trace exists for a C++ exception; the line keeps its shape.
    log::debug(QStringLiteral("OAuth callback error: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n"));
    failure = std::current_exception();
  }
  // Said to the user too: a link that does nothing visible looks like a link that was never opened.
  if (failure && auth) auth->announceLinkFailure(classifySignInFailure(failure, uri));
}

void handleSignInCallback(const QUrl& uri, Registry& registry) {
  SupabaseService* cloud = registry.config().cloud;
  if (!cloud || !cloud->initialized() || !registry.authServiceProvider().client()) {
    log::debug(QStringLiteral("OAuth callback dropped: Supabase not configured."));
    return;
  }
  // Not awaited: a link nobody asked for waits for the user's answer, which must not hold up the
  // routing of other links (or start-up, for the launching link).
  detach(signInFromCallback(uri, QPointer<AuthService>(&registry.authServiceProvider())));
}

}  // namespace

QCoro::Task<> _handleAppLink(QUrl uri, Registry& registry, LinkNavigator* navigator) {
  const QString text = uri.toString(QUrl::FullyEncoded);
  // The callback's own address too: an error link ("#error=access_denied&error_description=…") may
  // carry neither, and must be said, not dropped as an unknown link.
  if (text.contains(QLatin1String("access_token=")) || text.contains(QLatin1String("code=")) ||
      uri.host() == QLatin1String("login-callback")) {
    handleSignInCallback(uri, registry);
    co_return;
  }
  const QString host = uri.host();
  const QUrlQuery query(uri);
  if (host == QLatin1String("edit-task")) {
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (id.isEmpty()) co_return;
    QPointer<Registry> alive(&registry);
    const std::optional<Task> task = co_await registry.taskRepoProvider().getById(id);
    // A deleted task is no task to edit.
    if (!alive || !task || task->deletedAt) co_return;
    if (navigator && navigator->hasContext()) navigator->showTaskEditSheet(*task);
  } else if (host == QLatin1String("new-task")) {
    if (navigator && navigator->hasContext()) navigator->showTaskEditSheet(std::nullopt);
  } else if (host == QLatin1String("open")) {
    const QString tab = query.queryItemValue(QStringLiteral("tab"));
    static const QStringList tabs{QStringLiteral("tasks"), QStringLiteral("timer"), QStringLiteral("history")};
    const int index = int(tabs.indexOf(tab));
    if (index >= 0) registry.pendingInitialTabProvider().set(index);
  } else {
    log::debug(QStringLiteral("Deep link ignored: ") + text);
  }
}

QCoro::Task<> _initDeepLinks(Registry& registry, LinkSource& source, LinkNavigator* navigator) {
  try {
    const std::optional<QUrl> initial = source.initialLink();
    if (initial) co_await _handleAppLink(*initial, registry, navigator);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Initial deep link read failed: ") + QString::fromUtf8(e.what()));
  }
  QObject::connect(&source, &LinkSource::linkReceived, &registry, [&registry, navigator](const QUrl& link) {
    detach(_handleAppLink(link, registry, navigator), QStringLiteral("Deep link failed: "));
  });
}

}  // namespace qm
