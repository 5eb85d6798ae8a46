/*
 * Exercises the channel that launches sharing a data folder use to reach one holder: the holder
 * takes a lock and a local socket, and other launches send it framed messages and learn from a
 * one-byte answer whether the request was performed. Tests run the holder in this process and
 * reach it through forwardToPrimary or through raw sockets, sometimes from forked children so the
 * holder sees another process or, as root, another user. Each fixture owns a temporary folder for
 * the channel. A holder serves requests only after open() is called, so signals and handlers are
 * connected before that. Other cases cover files left by a crash, the separate action lock, where
 * the channel folder lives and when it is refused, and the widget command refusing an odd widget
 * file.
 */
#include "core/services/desktop/single_instance.h"

#include "core/deep_links.h"
#include "core/services/desktop/home_widget_command.h"
#include "support/await.h"
#include "support/env.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::waitUntil;

// A raw client socket connected to `path`, or -1. Allocates nothing, so a forked child may call it.
int connectTo(const char* path) {
  // If socket creation fails, fd is -1 and connect on it fails too, so the caller still just sees
  // -1.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zeroed and at most size-1 bytes are copied, so sun_path stays terminated; a longer
  // path is cut short.
  std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sets an environment variable for the scope (null: unset).
class ScopedEnv {
 public:
  // had_ is read on its own because qgetenv returns the same empty result for an unset variable
  // and one set to empty; restoring must tell them apart.
  ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    // Only a null array unsets; an empty but non-null one sets the variable to the empty string.
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  // The caller's pointer is kept, not a copy, so the name must outlive the object; each use here
  // passes a string literal.
  const char* name_;
  QByteArray old_;
  bool had_;
};

// Waits (running the event loop, so an in-process holder keeps serving) for a forked child's exit code.
int exitCodeOf(pid_t child) {
  int status = 0;
  pid_t done = 0;
  // WNOHANG makes waitpid return 0 while the child runs, so this polls for up to ten seconds with
  // the event loop turning between tries.
  EXPECT_TRUE(waitUntil([&] { return (done = ::waitpid(child, &status, WNOHANG)) == child; }, 10000));
  // On timeout the child is killed and reaped so no stray process outlives the test, and -1 marks
  // the failure.
  if (done != child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
  }
  // A child ended by a signal also yields -1, so only a normal exit code is compared.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Used as both the uid and the gid of the second user that the root-only tests switch to.
constexpr uid_t kOtherUid = 65534;

class SingleInstanceTest : public ::testing::Test {
 protected:
  // The socket lives in the fixture's temporary folder, so each test gets a fresh channel with its
  // lock file beside it.
  QString channel() const { return dir_.filePath(QStringLiteral("quillmere-test")); }
  QByteArray nativeChannel() const { return QFile::encodeName(channel()); }

  // Sends raw bytes as a client would and returns the holder's answer once it hangs up.
  QByteArray exchange(const QByteArray& bytes) {
    const int fd = connectTo(nativeChannel().constData());
    EXPECT_GE(fd, 0);
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    EXPECT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    QByteArray answer;
    waitUntil([&] {
      char buf[16];
      const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n > 0) answer.append(buf, n);
      // Only end of stream (0) ends the wait; -1 keeps polling, and every byte read before the
      // hang-up joins the answer. If waitUntil times out, whatever arrived is returned.
      return n == 0;
    });
    ::close(fd);
    return answer;
  }

  QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, ASecondLaunchForwardsEachKindToTheRunningInstance) {
  auto primary = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(primary);
  ASSERT_TRUE(primary->listening());
  // While the first holder lives, a second attempt on the same channel gets nothing and
  // instanceHeld reports the channel taken.
  EXPECT_FALSE(InstanceServer::tryBecomePrimary(channel()));
  EXPECT_TRUE(instanceHeld(channel()));

  CommandLineLinkSource links(QStringList{});
  // Links forwarded to the holder are handed to this link source; the routed list records what it
  // emits.
  primary->feed(links);
  QList<QUrl> routed;
  QObject::connect(&links, &LinkSource::linkReceived, [&](const QUrl& u) { routed << u; });
  int shows = 0, quickAdds = 0;
  QStringList widgetActions;
  QObject::connect(primary.get(), &InstanceServer::showRequested, [&] { ++shows; });
  QObject::connect(primary.get(), &InstanceServer::quickAddRequested, [&] { ++quickAdds; });
  // The handler's result becomes the answer: true gives Delivered, false gives Refused, as the two
  // widget actions below show.
  primary->setWidgetActionHandler([&widgetActions](QString uri) -> QCoro::Task<bool> {
    widgetActions << uri;
    co_return !uri.contains(QStringLiteral("refuse"));
  });
  // Opened last, so every receiver above is connected before the first message is served.
  primary->open();

  using Kind = InstanceMessageKind;
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::Link, QStringLiteral("quillmere://open?tab=history")})),
            ForwardResult::Delivered);
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::Show, {}})), ForwardResult::Delivered);
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::QuickAdd, {}})), ForwardResult::Delivered);
  // A widget action is answered by its outcome: the sender learns whether it happened.
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::WidgetAction, QStringLiteral("quillmere://toggle_timer")})),
            ForwardResult::Delivered);
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::WidgetAction, QStringLiteral("quillmere://refuse")})),
            ForwardResult::Refused);
  // Each kind reached only its own receiver: one link, one show, one quick add, and both widget
  // actions in order, the refused one included.
  EXPECT_EQ(routed, QList<QUrl>{QUrl(QStringLiteral("quillmere://open?tab=history"))});
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(quickAdds, 1);
  EXPECT_EQ(widgetActions, (QStringList{"quillmere://toggle_timer", "quillmere://refuse"}));

  // A link that cannot be encoded never leaves the second launch.
  EXPECT_EQ(await(forwardToPrimary(channel(), {Kind::Link, QStringLiteral("https://example.com")})),
            ForwardResult::Refused);
}

TEST_F(SingleInstanceTest, AStartingHolderKeepsRequestsUntilOpenAndRefusesWhatItDoesNotServe) {
  // The standalone quick-add card: it serves quick add only.
  auto card = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(card);
  int raised = 0;
  QObject::connect(card.get(), &InstanceServer::quickAddRequested, [&] { ++raised; });

  std::optional<ForwardResult> earlyResult;
  // The coroutine starts at once and parks on the forward, leaving earlyResult empty until the
  // holder answers.
  auto waiting = [](QString to, std::optional<ForwardResult>* out) -> QCoro::Task<> {
    *out = co_await forwardToPrimary(to, {InstanceMessageKind::QuickAdd, {}});
  }(channel(), &earlyResult);
  // Twenty rounds of the event loop give the holder the chance to answer early if it wrongly would
  // before open().
  test::drainEvents(20);
  EXPECT_FALSE(earlyResult) << "answered before the holder could perform it";
  EXPECT_EQ(raised, 0);

  card->open();
  ASSERT_TRUE(waitUntil([&] { return earlyResult.has_value(); }));
  EXPECT_EQ(*earlyResult, ForwardResult::Delivered);
  EXPECT_EQ(raised, 1);
  // Finishes the coroutine so its frame is not left pending when the test ends.
  await(std::move(waiting));

  // Acknowledged only when performed: kinds nobody here receives are refused.
  for (const InstanceMessage& m : {InstanceMessage{InstanceMessageKind::Show, {}},
                                   InstanceMessage{InstanceMessageKind::Link, QStringLiteral("quillmere://open")},
                                   InstanceMessage{InstanceMessageKind::WidgetAction, QStringLiteral("quillmere://x")}})
    EXPECT_EQ(await(forwardToPrimary(channel(), m)), ForwardResult::Refused) << int(m.kind);
}

TEST_F(SingleInstanceTest, MalformedAndOversizedMessagesAreDroppedAndLogged) {
  test::LogCapture log;
  auto primary = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(primary);
  int signals_ = 0;
  QObject::connect(primary.get(), &InstanceServer::showRequested, [&] { ++signals_; });
  QObject::connect(primary.get(), &InstanceServer::linkReceived, [&] { ++signals_; });
  primary->open();

  // A frame is a four-byte big-endian length, then a kind byte and the payload; the length counts
  // the kind byte.
  QByteArray header(4, '\0');
  qToBigEndian(quint32(2), header.data());
  // Length 2 covers kind 9 and one payload byte, so the frame is whole but its kind is unknown.
  EXPECT_EQ(exchange(header + QByteArray("\x09x", 2)), QByteArray(1, kInstanceNack));
  // Refused from the header alone: the primary does not wait for a megabyte to arrive.
  qToBigEndian(quint32(1024 * 1024), header.data());
  EXPECT_EQ(exchange(header), QByteArray(1, kInstanceNack));
  // 18 is the kind byte plus the 17 characters of the link, so this frame is well formed and
  // refused only for its content.
  qToBigEndian(quint32(18), header.data());
  EXPECT_EQ(exchange(header + char(InstanceMessageKind::Link) + QByteArray("file:///etc/passw")),
            QByteArray(1, kInstanceNack));

  // None of the three dropped frames reached a receiver.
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
  // The second argument bounds how long the holder waits for a whole message; 50ms keeps the test
  // short.
  auto primary = InstanceServer::tryBecomePrimary(channel(), 50ms);
  ASSERT_TRUE(primary);
  QByteArray header(4, '\0');
  qToBigEndian(quint32(10), header.data());
  // The header announces 10 bytes but only the kind byte follows, so the holder gives up after the
  // limit and answers with a refusal.
  EXPECT_EQ(exchange(header + char(InstanceMessageKind::Link)), QByteArray(1, kInstanceNack));
  EXPECT_TRUE(log.contains(QStringLiteral("Single instance: dropped a message: no whole message in time")));
}

TEST_F(SingleInstanceTest, IdleConnectionsAreCappedPerPeerAndTheChannelRecovers) {
  auto primary = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(primary);
  int shows = 0;
  QObject::connect(primary.get(), &InstanceServer::showRequested, [&] { ++shows; });
  primary->open();

  // This process holds far more idle connections than it may.
  const QByteArray path = nativeChannel();
  std::vector<int> idle;
  // 300 connections, far past the cap; failed ones are skipped, and draining every 16 lets the
  // holder accept and count them as they come.
  for (int i = 0; i < 300; ++i) {
    const int fd = connectTo(path.constData());
    if (fd >= 0) idle.push_back(fd);
    if (i % 16 == 0) test::drainEvents(2);
  }
  test::drainEvents(10);
  // Another process still gets through.
  const QByteArray show = *encodeInstanceMessage({InstanceMessageKind::Show, {}});
  // A forked child is a different peer process, so its connection counts against its own limit,
  // not this process's.
  const pid_t child = ::fork();
  // The child only calls connectTo, send, poll and recv, which allocate nothing, and leaves with
  // _exit so no copied gtest or Qt state is torn down twice.
  if (child == 0) {
    const int fd = connectTo(path.constData());
    char answer = 0;
    pollfd p{fd, POLLIN, 0};
    // Succeeds only if the whole frame is sent and the ack byte arrives within eight seconds.
    const bool ok = fd >= 0 && ::send(fd, show.constData(), size_t(show.size()), MSG_NOSIGNAL) == show.size() &&
                    ::poll(&p, 1, 8000) == 1 && ::recv(fd, &answer, 1, 0) == 1 && answer == kInstanceAck;
    ::_exit(ok ? 0 : 1);
  }
  // The parent turns the event loop while waiting, so its in-process holder can serve the child.
  EXPECT_EQ(exitCodeOf(child), 0);
  EXPECT_EQ(shows, 1);
  // This process's next one is turned away while its own idle ones stay.
  EXPECT_EQ(await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}})), ForwardResult::Refused);

  // Closing the idle sockets frees this process's slots; the holder may notice late, so the
  // forward is retried until it is delivered.
  for (const int fd : idle) ::close(fd);
  ASSERT_TRUE(waitUntil([&] {
    return await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}})) == ForwardResult::Delivered;
  }));
  // One show from the child and one from the retry loop; the refused forward before it raised
  // none.
  EXPECT_EQ(shows, 2);
}

TEST_F(SingleInstanceTest, ALockAndSocketLeftByACrashDoNotBlockTheNextStart) {
  // A socket file nobody listens on, as a killed process leaves it.
  const QByteArray path = QFile::encodeName(channel());
  // bind creates the socket file, and closing without listen leaves a file that accepts no
  // connections, as a killed process leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
  // And its lock file, with whatever it held.
  QFile lock(channel() + QStringLiteral(".lock"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  // A lock file's contents alone do not hold the channel; only a live lock does, so instanceHeld
  // below is false.
  lock.write("2147483646\nquillmere\nhost\n");
  lock.close();

  EXPECT_FALSE(instanceHeld(channel()));
  // With no holder the forward reports NoHolder within the 200ms limit.
  EXPECT_EQ(await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}}, 200ms)), ForwardResult::NoHolder);
  // The stale socket file does not stop a new holder from binding, as listening() confirms.
  auto primary = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(primary);
  ASSERT_TRUE(primary->listening());
  // An empty receiver is enough for a show to count as performed and be acknowledged.
  QObject::connect(primary.get(), &InstanceServer::showRequested, [] {});
  primary->open();
  EXPECT_EQ(await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}})), ForwardResult::Delivered);
}

TEST_F(SingleInstanceTest, ALaunchWaitsForAHolderThatIsNotListeningYetThenGivesUp) {
  // Holding the lock without a socket, as a primary does for a moment while it starts.
  const int held = ::open(QFile::encodeName(channel() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  EXPECT_TRUE(instanceHeld(channel()));
  EXPECT_FALSE(InstanceServer::tryBecomePrimary(channel()));
  // A held lock with no socket makes the launch wait, and after 150ms it gives up with NoAnswer
  // rather than NoHolder.
  EXPECT_EQ(await(forwardToPrimary(channel(), {InstanceMessageKind::Show, {}}, 150ms)), ForwardResult::NoAnswer);
  ::close(held);
  // Closing the only descriptor dropped the lock, so the channel reads as free again.
  EXPECT_FALSE(instanceHeld(channel()));
}

TEST_F(SingleInstanceTest, TheActionLockLetsOneProcessActAtATime) {
  InstanceActionLock first(channel());
  ASSERT_TRUE(first.held());
  // The 30ms argument bounds the wait; while the first lock is held, the second gives up unheld.
  InstanceActionLock second(channel(), 30ms);
  EXPECT_FALSE(second.held());
  // After release, a new lock is obtained within the same 30ms.
  first.release();
  InstanceActionLock third(channel(), 30ms);
  EXPECT_TRUE(third.held());
  // It is not the primary's lock.
  EXPECT_FALSE(instanceHeld(channel()));
}

// Another user on the same machine: tests run as root here, so a forked child can become uid 65534.
class OtherUserTest : public SingleInstanceTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    // A folder the other user may enter, as a shared temporary folder would be.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0777), 0);
  }
  // Group ids are dropped before user ids, since once the uid is no longer root setresgid would be
  // refused; exit code 3 marks a failed switch.
  static void becomeOtherUser() {
    if (::setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 || ::setresuid(kOtherUid, kOtherUid, kOtherUid) != 0)
      ::_exit(3);
  }
};

TEST_F(OtherUserTest, TheHolderRefusesAnotherUsersConnection) {
  test::LogCapture log;
  auto primary = InstanceServer::tryBecomePrimary(channel());
  ASSERT_TRUE(primary);
  int shows = 0;
  QObject::connect(primary.get(), &InstanceServer::showRequested, [&] { ++shows; });
  primary->open();
  // As if the file system let everyone in: the uid check must still stop them.
  ASSERT_EQ(::chmod(QFile::encodeName(channel()).constData(), 0666), 0);

  // Encoded before the fork, so the child only sends bytes already prepared.
  const QByteArray show = *encodeInstanceMessage({InstanceMessageKind::Show, {}});
  const QByteArray path = nativeChannel();
  const pid_t child = ::fork();
  if (child == 0) {
    becomeOtherUser();
    const int fd = connectTo(path.constData());
    if (fd < 0) ::_exit(2);
    (void)::send(fd, show.constData(), size_t(show.size()), MSG_NOSIGNAL);
    char answer = 0;
    pollfd p{fd, POLLIN, 0};
    // A hang-up without a byte also counts as no answer, since recv then returns 0.
    const bool answered = ::poll(&p, 1, 8000) == 1 && ::recv(fd, &answer, 1, 0) == 1;
    ::_exit(answered ? 1 : 0);
  }
  EXPECT_EQ(exitCodeOf(child), 0) << "1: the other user got an answer; 2: it could not connect at all";
  // The refused connection raised no show.
  EXPECT_EQ(shows, 0);
  EXPECT_TRUE(log.contains(QStringLiteral("Single instance: refused a connection from uid 65534")));
}

TEST_F(OtherUserTest, ALaunchSendsNothingToAnotherUsersSocket) {
  // The child writes one byte once it listens, so the parent never forwards before the socket
  // exists.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const QByteArray native = nativeChannel();
  const pid_t child = ::fork();
  if (child == 0) {
    becomeOtherUser();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, native.constData(), sizeof(addr.sun_path) - 1);
    // Binds the channel path as the other user; exit code 2 if bind or listen fails.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0) ::_exit(2);
    ::chmod(addr.sun_path, 0666);
    (void)::write(ready[1], "r", 1);
    const int client = ::accept(fd, nullptr, nullptr);
    char buf[256];
    pollfd p{client, POLLIN, 0};
    // Until the launch hangs up: any byte received is a leak.
    const bool leaked = ::poll(&p, 1, 8000) == 1 && ::recv(client, buf, sizeof(buf), 0) > 0;
    ::_exit(leaked ? 1 : 0);
  }
  char r = 0;
  // If the child exits before writing, read returns 0 and the test stops here instead of
  // forwarding to a socket that was never made.
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  const InstanceMessage callback{InstanceMessageKind::Link, QStringLiteral("quillmere://login-callback?code=secret")};
  // The launch answers Untrusted within its 2s limit, and the child checks it received no byte of
  // the message.
  EXPECT_EQ(await(forwardToPrimary(channel(), callback, 2s)), ForwardResult::Untrusted);
  EXPECT_EQ(exitCodeOf(child), 0) << "1: the sign-in code reached the other user";
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(OtherUserTest, AnotherUsersFilesInTheSharedFolderCannotBlockTheChannel) {
  // With the runtime folder unset and TMPDIR pointing at the shared folder, the channel must go
  // elsewhere, and the cache home decides where.
  ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
  ScopedEnv tmp("TMPDIR", QFile::encodeName(dir_.path()));
  const QString cache = dir_.filePath(QStringLiteral("home-cache"));
  ScopedEnv cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));
  // The data folder only names the channel, so it need not exist.
  const QString data = QStringLiteral("/home/a/data");
  const QString folder = cache + QStringLiteral("/quillmere-channel");
  const QString elsewhere = dir_.filePath(QStringLiteral("elsewhere"));
  QDir().mkpath(elsewhere);

  // Whatever another user leaves at the old shared name, the channel lives in a private folder of the
  // user's own cache folder.
  const QString shared = dir_.filePath(QStringLiteral("quillmere-0"));
  // Three things another user might leave at the shared name: a plain file, a folder they own, and
  // a link to another folder.
  const std::function<void()> plants[] = {
      [&] {
        QFile f(shared);
        (void)f.open(QIODevice::WriteOnly);
      },
      [&] {
        QDir().mkdir(shared);
        (void)::chown(QFile::encodeName(shared).constData(), kOtherUid, kOtherUid);
      },
      [&] { QFile::link(elsewhere, shared); },
  };
  for (const auto& plant : plants) {
    // Clears the previous plant, whether file, link or folder, before planting the next.
    QFile::remove(shared);
    QDir(shared).removeRecursively();
    plant();
    const InstanceChannel channel = instanceChannelFor(data);
    ASSERT_TRUE(channel.path) << channel.error.toStdString();
    EXPECT_EQ(QFileInfo(*channel.path).absolutePath(), folder);
    struct stat st {};
    // lstat examines the folder itself, not a link's target, and its permission bits must be
    // exactly 0700.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }

  // Our own folder that is not private (changed by hand) makes the launch refuse with a reason.
  struct Case {
    const char* name;
    std::function<void()> plant;
    const char* reason;
  };
  // Each case spoils one property of the private folder, and the error must name both the reason
  // and the folder.
  const Case cases[] = {
      {"another user's folder", [&] { ::chown(QFile::encodeName(folder).constData(), kOtherUid, kOtherUid); },
       "it belongs to another user (uid 65534)"},
      {"a folder others can enter", [&] { ::chmod(QFile::encodeName(folder).constData(), 0777); },
       "its mode is 0777, not 0700"},
      {"a symbolic link",
       [&] {
         QDir(folder).removeRecursively();
         QFile::link(elsewhere, folder);
       },
       "it is a symbolic link"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh private folder: remove drops a link, removeRecursively a
    // folder, and mkdir then chmod sets 0700 whatever the umask.
    QFile::remove(folder);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkdir(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    c.plant();
    const InstanceChannel refused = instanceChannelFor(data);
    EXPECT_FALSE(refused.path) << c.name;
    EXPECT_TRUE(refused.error.contains(QString::fromLatin1(c.reason))) << c.name << ": " << refused.error.toStdString();
    EXPECT_TRUE(refused.error.contains(folder)) << c.name;
  }
}

TEST(InstanceChannel, LivesInTheUsersRuntimeFolderOnePerDataFolder) {
  QTemporaryDir runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  const InstanceChannel channel = instanceChannelFor(QStringLiteral("/home/a/data"));
  ASSERT_TRUE(channel.path);
  // The channel sits directly in the runtime folder under a fixed prefix.
  EXPECT_TRUE(channel.path->startsWith(runtime.path() + QStringLiteral("/quillmere-"))) << channel.path->toStdString();
  // Different data folders get different channels, so launches on separate data never meet.
  EXPECT_NE(*channel.path, *instanceChannelFor(QStringLiteral("/home/a/other-data")).path);
  // The quick-add card's channel is derived from the main one and differs from it.
  EXPECT_NE(cardChannelFor(*channel.path), *channel.path);
}

// With a window running, `quillmere widget` still refuses a widget.json that is not a regular file (a
// FIFO, a link) with exit code 1, before the window is asked to act (docs/widget.md).
TEST(WidgetCommand, RefusesAnOddWidgetFileBeforeTheRunningWindowActs) {
  QTemporaryDir runtime, data, elsewhere;
  ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  // The holder sits on the same channel the widget command computes for this data folder.
  auto primary = InstanceServer::tryBecomePrimary(*instanceChannelFor(data.path()).path);
  ASSERT_TRUE(primary);
  QStringList actions;
  primary->setWidgetActionHandler([&actions](QString uri) -> QCoro::Task<bool> {
    actions << uri;
    co_return true;
  });
  primary->open();
  const QString file = data.filePath(QStringLiteral("widget.json"));
  const QByteArray native = QFile::encodeName(file);
  // A FIFO, and a link whose target is never created.
  const std::function<void()> plants[] = {
      [&] { ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); },
      [&] { ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("target.json")), file)); },
  };
  const QString toggle = QStringLiteral("quillmere://toggle_timer");
  for (const auto& plant : plants) {
    QFile::remove(file);
    plant();
    bool actedAlone = false;
    // The lambda is the path for acting without a window; exit code 1 with neither it nor the
    // holder's handler run shows the file was refused first.
    EXPECT_EQ(runWidgetCli(data.path(), toggle,
                           [&] {
                             actedAlone = true;
                             return 0;
                           }),
              1);
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_FALSE(actedAlone);
  }
  // With the odd file gone, the same command succeeds and the running holder performs the toggle.
  QFile::remove(file);
  EXPECT_EQ(runWidgetCli(data.path(), toggle, [] { return 0; }), 0);
  EXPECT_EQ(actions, QStringList{toggle});
}

}  // namespace
}  // namespace qm
