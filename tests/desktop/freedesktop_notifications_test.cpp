/*
 * Runs FreedesktopNotifications against a fake notification server on a private dbus-daemon
 * session bus that is started for each test. SetUp reads the daemon's address from its output,
 * connect opens named connections that TearDown closes before killing the daemon, and serve
 * registers the fake at the standard object path and claims the service name. The tests check the
 * Notify arguments the client sends, and that bodies are escaped only when the server advertises
 * body-markup. They also check that only a default action from the server connection, on an id the
 * server issued, raises the window, and that init and show fail when no server is present.
 */
#include "core/services/desktop/freedesktop_notifications.h"

#include "support/await.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::await;
using test::waitUntil;

// A notification server on a private bus: records every Notify call and answers with fresh ids.
class FakeNotificationServer final : public QDBusVirtualObject {
 public:
  // The capability list is what GetCapabilities returns; the client uses it to decide whether to
  // escape markup, as the second test shows.
  explicit FakeNotificationServer(QStringList capabilities) : capabilities_(std::move(capabilities)) {}
  QString introspect(const QString&) const override { return {}; }
  // Returning false for any other member leaves the call unhandled. Each Notify is recorded before
  // its reply, so the id is 100 + the new count: 101 for the first toast and 102 for the second,
  // which the activation test relies on.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == QLatin1String("GetCapabilities")) {
      connection.send(message.createReply(QVariant(capabilities_)));
      return true;
    }
    if (message.member() == QLatin1String("Notify")) {
      calls << message.arguments();
      connection.send(message.createReply(QVariant::fromValue(uint(100 + calls.size()))));
      return true;
    }
    return false;
  }
  // The argument lists of each Notify in arrival order, following the Notify signature: app name,
  // replaced id, icon, summary, body, actions, hints and timeout.
  QList<QVariantList> calls;

 private:
  QStringList capabilities_;
};

class FreedesktopNotificationsTest : public ::testing::Test {
 protected:
  // With no daemon installed the test is skipped. --nofork keeps the daemon a child process that
  // TearDown can kill, and --print-address=1 writes the bus address as a line on stdout, which the
  // test waits up to 10 seconds for.
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus_.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return bus_.canReadLine(); }, 10000));
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
  }
  // Connections are closed while the bus is still alive; after a skipped SetUp both names_ and the
  // process are empty, so nothing happens.
  void TearDown() override {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (bus_.state() != QProcess::NotRunning) {
      bus_.kill();
      bus_.waitForFinished();
    }
  }
  // Each distinct name is a separate peer with its own unique bus name, which is what lets the
  // server and an intruder send from different senders. The name is recorded so TearDown can
  // disconnect it.
  QDBusConnection connect(const QString& name) {
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }
  // Starts a server owning the notification service name.
  void serve(FakeNotificationServer& server) {
    QDBusConnection c = connect(QStringLiteral("server"));
    ASSERT_TRUE(c.isConnected());
    ASSERT_TRUE(c.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
    ASSERT_TRUE(c.registerService(QStringLiteral("org.freedesktop.Notifications")));
    serverBus_ = c;
  }
  // Sends ActionInvoked with the service's path and interface from whichever connection is given,
  // so the sender can be the server or any other peer.
  void emitAction(QDBusConnection from, uint id, const QString& action) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << action;
    from.send(signal);
  }

  QProcess bus_;
  QString address_;
  QStringList names_;
  // Starts as an unconnected connection object until serve stores the server's connection here.
  QDBusConnection serverBus_{QStringLiteral("none")};
  ToastIdentity identity_{QStringLiteral("Quillmere"), QStringLiteral("com.verrick.quillmere"), QStringLiteral("guid"),
                          QStringLiteral("/opt/q/assets/images/icon.png")};
};

// A server that lacks body-markup gets the body exactly as typed. Every toast is sent with a
// replaced id of 0 and offers the default action.
TEST_F(FreedesktopNotificationsTest, EachToastIsANewNotificationWithTheApplicationsIdentity) {
  FakeNotificationServer server({QStringLiteral("actions"), QStringLiteral("body")});
  serve(server);
  FreedesktopNotifications toasts(connect(QStringLiteral("client")));
  ASSERT_TRUE(await(toasts.init(identity_)));
  EXPECT_FALSE(toasts.rendersMarkup());
  await(
      toasts.show({1, QStringLiteral("Quillmere"), QStringLiteral("⏰ Todo reminder"), QStringLiteral("#work Report")}));
  await(toasts.show({2, QStringLiteral("Quillmere"), QStringLiteral("⏰ Todo reminder"), QStringLiteral("Call <Bob>")}));

  ASSERT_EQ(server.calls.size(), 2);
  const QVariantList& first = server.calls[0];
  ASSERT_EQ(first.size(), 8);
  EXPECT_EQ(first[0].toString(), "Quillmere");
  EXPECT_EQ(first[1].toUInt(), 0u);  // never replaces an earlier toast
  EXPECT_EQ(first[2].toString(), "/opt/q/assets/images/icon.png");
  EXPECT_EQ(first[3].toString(), "⏰ Todo reminder");
  EXPECT_EQ(first[4].toString(), "#work Report");
  EXPECT_TRUE(first[5].toStringList().contains(QStringLiteral("default")));
  EXPECT_EQ(server.calls[1][1].toUInt(), 0u);
  // Without markup support the body goes as typed.
  EXPECT_EQ(server.calls[1][4].toString(), "Call <Bob>");
}

// Once body-markup is advertised, <, >, " and & all become entities, so the server shows the text
// literally instead of rendering an image tag.
TEST_F(FreedesktopNotificationsTest, BodiesAreEscapedForServersThatRenderMarkup) {
  FakeNotificationServer server({QStringLiteral("body"), QStringLiteral("body-markup")});
  serve(server);
  FreedesktopNotifications toasts(connect(QStringLiteral("client")));
  ASSERT_TRUE(await(toasts.init(identity_)));
  await(toasts.show(
      {1, QStringLiteral("Quillmere"), QStringLiteral("t"), QStringLiteral("<img src=\"file:///x\"> Tom & Jerry")}));
  ASSERT_EQ(server.calls.size(), 1);
  EXPECT_EQ(server.calls[0][4].toString(), "&lt;img src=&quot;file:///x&quot;&gt; Tom &amp; Jerry");
}

// Of four signals, only the last one comes from the server, names id 101 and carries the default
// action. After the first raise, pending events are drained so that any wrongly accepted signal
// would still show up in the count.
TEST_F(FreedesktopNotificationsTest, OnlyAClickOnOurOwnNotificationFromTheServerRaisesTheWindow) {
  FakeNotificationServer server({QStringLiteral("actions")});
  serve(server);
  FreedesktopNotifications toasts(connect(QStringLiteral("client")));
  int raised = 0;
  toasts.setActivationHandler([&] { ++raised; });
  ASSERT_TRUE(await(toasts.init(identity_)));
  await(toasts.show({1, QStringLiteral("Quillmere"), QStringLiteral("t"), QStringLiteral("b")}));  // server id 101

  emitAction(connect(QStringLiteral("intruder")), 101, QStringLiteral("default"));  // not the server
  emitAction(serverBus_, 999, QStringLiteral("default"));                           // another program's toast
  emitAction(serverBus_, 101, QStringLiteral("other"));
  emitAction(serverBus_, 101, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return raised > 0; }));
  test::drainEvents();
  EXPECT_EQ(raised, 1);
}

// No peer owns the service name, so init reports false and show throws. A connection that was
// never connected fails init in the same way.
TEST_F(FreedesktopNotificationsTest, NoServerMeansNotInitialisedAndAFailedShowRaises) {
  FreedesktopNotifications toasts(connect(QStringLiteral("client")));
  EXPECT_FALSE(await(toasts.init(identity_)));
  EXPECT_THROW(await(toasts.show({1, QStringLiteral("Quillmere"), QStringLiteral("t"), QStringLiteral("b")})),
               std::runtime_error);

  FreedesktopNotifications disconnected(QDBusConnection(QStringLiteral("not-connected")));
  EXPECT_FALSE(await(disconnected.init(identity_)));
}

}  // namespace
}  // namespace qm
