#include "core/services/desktop/single_instance.h"

#include "core/deep_links.h"
#include "support/await.h"
#include "support/env.h"

#include <QHostInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::waitUntil;

class SingleInstanceTest : public ::testing::Test {
 protected:
  QString channel() const { return dir_.filePath(QStringLiteral("quillmere-test")); }

  // Sends raw bytes as a client would and returns the primary's answer once it hangs up.
  QByteArray exchange(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(channel());
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
    socket.write(bytes);
    QByteArray answer;
    waitUntil([&] {
      answer += socket.readAll();
      return socket.state() == QLocalSocket::UnconnectedState;
    });
    return answer + socket.readAll();
  }

  QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, ASecondLaunchForwardsItsLinkToTheRunningInstance) {
  auto primary = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(primary);
  ASSERT_TRUE(primary->listening());
  EXPECT_FALSE(InstanceServer::tryBecomePrimary(channel()));

  CommandLineLinkSource links(QStringList{});
  primary->feed(links);
  QList<QUrl> routed;
  QObject::connect(&links, &LinkSource::linkReceived, [&](const QUrl& u) { routed << u; });
  int shows = 0, quickAdds = 0;
  QStringList widgetActions;
  QObject::connect(primary.get(), &InstanceServer::showRequested, [&] { ++shows; });
  QObject::connect(primary.get(), &InstanceServer::quickAddRequested, [&] { ++quickAdds; });
  QObject::connect(primary.get(), &InstanceServer::widgetActionReceived, [&](const QString& a) { widgetActions << a; });

  using Kind = InstanceMessageKind;
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::Link, QStringLiteral("quillmere://open?tab=history")})),
            ForwardResult::Delivered);
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::Show, {}})), ForwardResult::Delivered);
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::QuickAdd, {}})), ForwardResult::Delivered);
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::WidgetAction, QStringLiteral("quillmere://widget/start")})),
            ForwardResult::Delivered);
  ASSERT_TRUE(waitUntil([&] { return !widgetActions.isEmpty(); }));
  EXPECT_EQ(routed, QList<QUrl>{QUrl(QStringLiteral("quillmere://open?tab=history"))});
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(quickAdds, 1);
  EXPECT_EQ(widgetActions, QStringList{"quillmere://widget/start"});

  // A link that cannot be encoded never leaves the second launch.
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::Link, QStringLiteral("https://example.com")})),
            ForwardResult::Refused);
}

TEST_F(SingleInstanceTest, MalformedAndOversizedMessagesAreDroppedAndLogged) {
  test::LogCapture log;
  auto primary = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(primary);
  int signals_ = 0;
  QObject::connect(primary.get(), &InstanceServer::showRequested, [&] { ++signals_; });
  QObject::connect(primary.get(), &InstanceServer::linkReceived, [&] { ++signals_; });

  QByteArray header(4, '\0');
  qToBigEndian(quint32(2), header.data());
  EXPECT_EQ(exchange(header + QByteArray("\x09x", 2)), QByteArray(1, kInstanceNack));
  // Refused from the header alone: the primary does not wait for a megabyte to arrive.
  qToBigEndian(quint32(1024 * 1024), header.data());
  EXPECT_EQ(exchange(header), QByteArray(1, kInstanceNack));
  qToBigEndian(quint32(18), header.data());
  EXPECT_EQ(exchange(header + char(InstanceMessageKind::Link) + QByteArray("file:///etc/passw")),
            QByteArray(1, kInstanceNack));

  EXPECT_EQ(signals_, 0);
  EXPECT_TRUE(log.contains(QStringLiteral("Single instance: dropped a message: unknown kind 9")));
  EXPECT_TRUE(log.contains(QStringLiteral("Single instance: dropped a message: bad length 1048576")));
  EXPECT_TRUE(log.contains(QStringLiteral("Single instance: dropped a message: not a quillmere link")));

  // Still serving afterwards.
  EXPECT_EQ(await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}})), ForwardResult::Delivered);
  EXPECT_EQ(signals_, 1);
}

TEST_F(SingleInstanceTest, AClientThatSendsNothingIsDropped) {
  test::LogCapture log;
  auto primary = InstanceServer::tryBecomePrimary(channel(), 50ms);
  ASSERT_TRUE(primary);
  QByteArray header(4, '\0');
  qToBigEndian(quint32(10), header.data());
  EXPECT_EQ(exchange(header + char(InstanceMessageKind::Link)), QByteArray(1, kInstanceNack));
  EXPECT_TRUE(log.contains(QStringLiteral("Single instance: dropped a message: no whole message in time")));
}

TEST_F(SingleInstanceTest, ALockAndSocketLeftByACrashDoNotBlockTheNextStart) {
  // A socket file nobody listens on, as a killed process leaves it.
  const QByteArray path = channel().toLocal8Bit();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
  // And its lock file, naming a process that no longer exists.
  QFile lock(channel() + QStringLiteral(".lock"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write("2147483646\nquillmere\n" + QHostInfo::localHostName().toUtf8() + "\n");
  lock.close();

  EXPECT_EQ(await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}}, 200ms)), ForwardResult::NoAnswer);
  auto primary = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(primary);
  ASSERT_TRUE(primary->listening());
  EXPECT_EQ(await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}})), ForwardResult::Delivered);
}

TEST_F(SingleInstanceTest, ASecondLaunchWaitsForAPrimaryStillStartingThenGivesUp) {
  QLockFile held(channel() + QStringLiteral(".lock"));
  ASSERT_TRUE(held.tryLock(0));
  EXPECT_FALSE(InstanceServer::tryBecomePrimary(channel()));
  EXPECT_EQ(await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}}, 150ms)), ForwardResult::NoAnswer);
}

TEST(InstanceChannel, LivesInTheUsersRuntimeFolder) {
  QTemporaryDir runtime;
  const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  const QString channel = instanceChannelFor(QStringLiteral("/home/a/data"));
  if (old.isNull())
    qunsetenv("XDG_RUNTIME_DIR");
  else
    qputenv("XDG_RUNTIME_DIR", old);
  EXPECT_TRUE(channel.startsWith(runtime.path() + QStringLiteral("/quillmere-"))) << channel.toStdString();
  EXPECT_NE(channel, instanceChannelFor(QStringLiteral("/home/a/other-data")));
}

}  // namespace
}  // namespace qm
