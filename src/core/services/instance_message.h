#pragma once

// The message a second launch sends to the running Quillmere over the per-user local socket.
//
// Wire form: a 4-byte big-endian length N, then N bytes: one kind byte and the payload as UTF-8.
// N is at least 1 and at most kMaxInstanceMessageBytes. One message per connection; the receiver
// answers with one byte, kInstanceAck when it took the message or kInstanceNack when it dropped it.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace qm {

enum class InstanceMessageKind : quint8 {
  Show = 1,          // bring the window to the front; no payload
  Link = 2,          // route a quillmere:// link (the payload)
  QuickAdd = 3,      // open the quick-add window; no payload
  WidgetAction = 4,  // run a background action of the home widget (the payload is its URI)
};

struct InstanceMessage {
  InstanceMessageKind kind = InstanceMessageKind::Show;
  QString payload;
  bool operator==(const InstanceMessage&) const = default;
};

inline constexpr quint32 kMaxInstanceMessageBytes = 64 * 1024;
inline constexpr char kInstanceAck = 0x06;
inline constexpr char kInstanceNack = 0x15;

// The framed bytes of `message`; absent when it breaks the rules decodeInstanceMessage() checks
// (too long, a payload where none belongs, a link that is not a quillmere:// link).
std::optional<QByteArray> encodeInstanceMessage(const InstanceMessage& message);

struct InstanceDecodeResult {
  enum class Status { Incomplete, Complete, Malformed };
  Status status = Status::Incomplete;
  InstanceMessage message;  // when Complete
  QString error;            // when Malformed: what was wrong, for the log
};

// Reads the one message of a connection from everything received so far. Incomplete asks for more
// bytes; Malformed is final (an oversized length is refused from the header alone, before the body
// arrives). Bytes after the message make it malformed.
InstanceDecodeResult decodeInstanceMessage(const QByteArray& received);

// The link of a Link message, read leniently (a space in a query is kept); absent unless it is a
// quillmere:// link.
std::optional<QUrl> instanceLink(const QString& payload);

// The channel name of one user's Quillmere on one data folder: "quillmere-" and 16 hex digits of a
// hash of both, so two users, or two data folders of one user, never meet.
QString instanceChannelName(const QString& userKey, const QString& dataDir);

}  // namespace qm
