/*
 * Checks the codec for messages passed between running instances, where a frame is a 4-byte
 * big-endian length followed by a body whose first byte is the message kind and whose remaining
 * bytes are the payload. Decoding reports Incomplete for any unfinished prefix, Complete for a
 * whole frame, and Malformed for a bad frame. Encoding returns nothing for a payload it will not
 * send. The file also covers how links are parsed and how channel names are derived from a user id
 * and a data folder.
 */
#include "core/services/instance_message.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace qm {
namespace {

using Status = InstanceDecodeResult::Status;
using Kind = InstanceMessageKind;

// Builds a frame by hand whose declared length need not match the body, so the decoder's header
// checks can be reached. For example, frame(2, kind + "x") gives 6 bytes: 00 00 00 02 followed by
// the two body bytes.
QByteArray frame(quint32 length, QByteArray body) {
  QByteArray out(4, '\0');
  qToBigEndian(length, out.data());
  return out + body;
}

TEST(InstanceMessage, EveryKindRoundTripsAndArrivesInPieces) {
  const InstanceMessage messages[] = {
      {Kind::Show, {}},
      {Kind::Link, QStringLiteral("quillmere://edit-task?id=abc")},
      {Kind::QuickAdd, {}},
      {Kind::WidgetAction, QStringLiteral("quillmere://widget/toggle?id=番茄")},
  };
  for (const auto& m : messages) {
    const auto bytes = encodeInstanceMessage(m);
    ASSERT_TRUE(bytes);
    // Every strict prefix, the empty one at cut 0 included, must read as Incomplete rather than
    // Malformed, so a reader can keep buffering until the frame is whole.
    for (qsizetype cut = 0; cut < bytes->size(); ++cut)
      EXPECT_EQ(decodeInstanceMessage(bytes->left(cut)).status, Status::Incomplete) << cut;
    const auto r = decodeInstanceMessage(*bytes);
    ASSERT_EQ(r.status, Status::Complete) << r.error.toStdString();
    EXPECT_EQ(r.message, m);
  }
}

TEST(InstanceMessage, MalformedAndOversizedMessagesAreRefused) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const QByteArray linkBody = QByteArray(1, char(Kind::Link)) + "quillmere://open?tab=timer";
  // The over-cap case carries a one-byte body, so it must be refused from the length field alone,
  // without waiting for the body. The last case shows that trailing bytes make a frame Malformed
  // rather than being left for a second message.
  const Case cases[] = {
      {"zero length", frame(0, {})},
      {"over the cap, refused from the header", frame(kMaxInstanceMessageBytes + 1, "x")},
      {"huge length", frame(0xffffffffu, {})},
      {"unknown kind", frame(1, QByteArray(1, char(9)))},
      {"show with payload", frame(2, QByteArray(1, char(Kind::Show)) + "x")},
      {"link without payload", frame(1, QByteArray(1, char(Kind::Link)))},
      {"link to another scheme", frame(20, QByteArray(1, char(Kind::Link)) + "https://evil.test/x")},
      {"not UTF-8", frame(3, QByteArray(1, char(Kind::WidgetAction)) + "\xff\xfe")},
      {"bytes after the message", frame(quint32(linkBody.size()), linkBody) + "extra"},
  };
  for (const auto& c : cases) {
    const auto r = decodeInstanceMessage(c.bytes);
    EXPECT_EQ(r.status, Status::Malformed) << c.what;
    EXPECT_FALSE(r.error.isEmpty()) << c.what;
  }
  // The largest payload that fits is accepted; one byte more is not encoded at all.
  const QString maxPayload =
      QStringLiteral("quillmere://x?") + QString(kMaxInstanceMessageBytes - 15, QLatin1Char('a'));
  // The 14-character prefix plus the kind byte takes 15 bytes, so this body is exactly
  // kMaxInstanceMessageBytes long, the largest length the header may declare.
  const auto max = encodeInstanceMessage({Kind::Link, maxPayload});
  ASSERT_TRUE(max);
  EXPECT_EQ(decodeInstanceMessage(*max).status, Status::Complete);
  EXPECT_FALSE(encodeInstanceMessage({Kind::Link, maxPayload + QLatin1Char('a')}));
  // A scheme other than the app's own is refused at encoding too, not only when decoding.
  EXPECT_FALSE(encodeInstanceMessage({Kind::Link, QStringLiteral("file:///etc/passwd")}));
}

TEST(InstanceMessage, LinksAreReadLeniently) {
  // The host of the parsed link names the action; the query is kept with it.
  const auto link = instanceLink(QStringLiteral("quillmere://new-task?title=buy milk"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->host(), "new-task");
  // The scheme matches whatever its letter case, while a string with no scheme at all yields
  // nothing.
  EXPECT_TRUE(instanceLink(QStringLiteral("QUILLMERE://open")));
  EXPECT_FALSE(instanceLink(QStringLiteral("open?tab=timer")));
}

TEST(InstanceMessage, ChannelNamesSeparateUsersAndDataFolders) {
  const QString a = instanceChannelName(QStringLiteral("1000"), QStringLiteral("/home/a/.local/share/Quillmere"));
  EXPECT_TRUE(a.startsWith(QStringLiteral("quillmere-")));
  // The name is 26 characters, so 16 follow the 10-character prefix. A trailing slash on the
  // folder does not change the name, but a different user or folder does.
  EXPECT_EQ(a.size(), 26);
  EXPECT_EQ(a, instanceChannelName(QStringLiteral("1000"), QStringLiteral("/home/a/.local/share/Quillmere/")));
  EXPECT_NE(a, instanceChannelName(QStringLiteral("1001"), QStringLiteral("/home/a/.local/share/Quillmere")));
  EXPECT_NE(a, instanceChannelName(QStringLiteral("1000"), QStringLiteral("/home/a/portable")));
}

}  // namespace
}  // namespace qm
