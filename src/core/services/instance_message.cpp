/*
 * Frames, unframes and checks the messages a second launch sends to the running instance, and
 * names the local channel they travel on. The encoder and the decoder share checkMessage, so a
 * message the encoder refuses is one the decoder reports as malformed. The decoder is meant to be
 * called again with the growing buffer each time bytes arrive: it answers Incomplete until the
 * header and the whole body are there, then settles on Complete or Malformed.
 */
#include "core/services/instance_message.h"

#include "core/services/desktop_identity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

namespace qm {
namespace {

constexpr int kHeaderBytes = 4;

bool knownKind(quint8 kind) {
  return kind >= 1 && kind <= 4;
}

bool takesPayload(InstanceMessageKind kind) {
  return kind == InstanceMessageKind::Link || kind == InstanceMessageKind::WidgetAction;
}

// Empty when the message is acceptable, else why not.
QString checkMessage(const InstanceMessage& m) {
  if (!takesPayload(m.kind)) {
    if (!m.payload.isEmpty()) return QStringLiteral("unexpected payload");
    return {};
  }
  if (m.payload.isEmpty()) return QStringLiteral("empty payload");
  if (m.kind == InstanceMessageKind::Link && !instanceLink(m.payload)) return QStringLiteral("not a quillmere link");
  return {};
}

}  // namespace

std::optional<QByteArray> encodeInstanceMessage(const InstanceMessage& message) {
  if (!checkMessage(message).isEmpty()) return std::nullopt;
  const QByteArray payload = message.payload.toUtf8();
  // The length counts the kind byte too. A 10-byte UTF-8 payload gives a header of 11 and 15 bytes
  // in all, and a Show message is 5 bytes with length 1.
  const qsizetype bodySize = payload.size() + 1;
  if (bodySize > qsizetype(kMaxInstanceMessageBytes)) return std::nullopt;
  QByteArray out(kHeaderBytes, '\0');
  qToBigEndian(quint32(bodySize), out.data());
  out += char(message.kind);
  out += payload;
  return out;
}

InstanceDecodeResult decodeInstanceMessage(const QByteArray& received) {
  using Status = InstanceDecodeResult::Status;
  InstanceDecodeResult r;
  // Four bytes are needed before the length can be read; the default result is Incomplete.
  if (received.size() < kHeaderBytes) return r;
  const quint32 length = qFromBigEndian<quint32>(received.constData());
  // A zero or oversized length is refused from the header alone, so no oversized body is waited
  // for.
  if (length == 0 || length > kMaxInstanceMessageBytes) {
    r.status = Status::Malformed;
    r.error = QStringLiteral("bad length %1").arg(length);
    return r;
  }
  const qsizetype total = kHeaderBytes + qsizetype(length);
  if (received.size() < total) return r;
  r.status = Status::Malformed;
  if (received.size() > total) {
    r.error = QStringLiteral("%1 bytes after the message").arg(received.size() - total);
    return r;
  }
  const auto kind = quint8(received[kHeaderBytes]);
  if (!knownKind(kind)) {
    r.error = QStringLiteral("unknown kind %1").arg(kind);
    return r;
  }
  // The body is complete here, so a cut-off or invalid UTF-8 sequence counts as an error.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString payload = utf8(received.mid(kHeaderBytes + 1));
  if (utf8.hasError()) {
    r.error = QStringLiteral("payload is not UTF-8");
    return r;
  }
  InstanceMessage m{InstanceMessageKind(kind), std::move(payload)};
  if (const QString why = checkMessage(m); !why.isEmpty()) {
    r.error = why;
    return r;
  }
  r.status = Status::Complete;
  r.message = std::move(m);
  return r;
}

std::optional<QUrl> instanceLink(const QString& payload) {
  const QUrl url(payload.trimmed(), QUrl::TolerantMode);
  if (!url.isValid() || url.scheme().compare(desktop::urlScheme(), Qt::CaseInsensitive) != 0) return std::nullopt;
  return url;
}

QString instanceChannelName(const QString& userKey, const QString& dataDir) {
  const QFileInfo info(dataDir);
  // An existing folder is resolved through links, so two spellings of one folder give one channel.
  // A missing one is only made absolute and cleaned.
  const QString canonical = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(userKey.toUtf8());
  hash.addData(QByteArrayView("\n", 1));
  hash.addData(canonical.toUtf8());
  return QStringLiteral("quillmere-") + QString::fromLatin1(hash.result().toHex().left(16));
}

}  // namespace qm
