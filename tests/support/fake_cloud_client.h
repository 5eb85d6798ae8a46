/*
 * Keeps the signed-in user in a public field and reports each change to the registered listener,
 * so tests drive auth flows without a server. readLink parses the link fragment, and
 * sessionFromLink chains readLink and adoptLinkSession, which counts adoptions. Data calls answer
 * empty results or echo the upserted row.
 */
#pragma once

// A cloud client without a network for tests of what sits above it: links name their account in the
// fragment ("…#user=u1&email=a@example.com"); everything else answers from memory.

#include "data/sync/cloud_client.h"

#include <QUrlQuery>

namespace qm::test {

class FakeCloudClient : public CloudClient {
 public:
  QCoro::Task<> restoreSession() override { co_return; }
  std::optional<CloudUser> currentUser() const override { return user; }
  void setAuthListener(AuthListener l) override { listener = std::move(l); }
  QCoro::Task<LinkSession> readLink(QUrl link) override {
    const QUrlQuery q(link.fragment());
    // Without a user item in the fragment, the link is refused with CloudError.
    if (!q.hasQueryItem(QStringLiteral("user"))) throw CloudError(QStringLiteral("No access_token detected."));
    co_return LinkSession{CloudUser{q.queryItemValue(QStringLiteral("user")), q.queryItemValue(QStringLiteral("email"))},
                          q.queryItemValue(QStringLiteral("type")) == QLatin1String("recovery"), nullptr};
  }
  QCoro::Task<> adoptLinkSession(LinkSession s) override {
    user = s.user;
    ++adopted;
    // The listener is called after user is set, so currentUser() already answers the new account
    // inside it.
    if (listener) listener(s.recovery ? AuthEvent::passwordRecovery : AuthEvent::signedIn, user);
    co_return;
  }
  QCoro::Task<CloudUser> sessionFromLink(QUrl link) override {
    LinkSession s = co_await readLink(link);
    co_await adoptLinkSession(s);
    co_return s.user;
  }
  QCoro::Task<> refreshSession() override { co_return; }
  QCoro::Task<> signOut() override {
    user.reset();
    if (listener) listener(AuthEvent::signedOut, std::nullopt);
    co_return;
  }
  QCoro::Task<QJsonArray> select(CloudSelect) override { co_return QJsonArray{}; }
  QCoro::Task<std::optional<QJsonObject>> selectOne(CloudSelect) override { co_return std::nullopt; }
  // Echoes the row back, as though the server stored it unchanged.
  QCoro::Task<QJsonObject> upsert(QString, QJsonObject row, QString) override { co_return row; }
  QCoro::Task<QJsonArray> rpc(QString, QJsonObject) override { co_return QJsonArray{}; }
  void subscribe(QString, QStringList, ChangeListener) override {}
  void unsubscribe() override {}
  bool realtimeJoined() const override { return false; }

  // Signs in as if a stored session had been found.
  void signInAs(CloudUser u) {
    user = std::move(u);
    if (listener) listener(AuthEvent::signedIn, user);
  }

  std::optional<CloudUser> user;
  AuthListener listener;
  int adopted = 0;
};

}  // namespace qm::test
