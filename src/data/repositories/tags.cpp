#include "data/repositories/tags.h"

#include <QRegularExpression>

namespace qm {
namespace {

// The classes of isTagSpace() and isTagChar() as regular-expression text, spelled out so that no regex
// option (Unicode \w and \s would take more) changes them. A test checks them against the functions.
const QString kSpace = QStringLiteral(
    "[\\x{09}-\\x{0D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}\\x{FEFF}]");
// Tag characters: exactly ASCII letters and digits, "_", "-" and the CJK Unified Ideographs block
// (a Unicode-aware \w would also take accented letters, other scripts and full-width digits).
const QString kTagChar = QStringLiteral("[A-Za-z0-9_\\-\\x{4E00}-\\x{9FFF}]");

const QRegularExpression& spaceRun() {
  static const QRegularExpression re(kSpace + QLatin1Char('+'));
  return re;
}

const QRegularExpression& edgeSpace() {
  static const QRegularExpression re(QStringLiteral("^%1+|%1+$").arg(kSpace));
  return re;
}

QString trimmed(QString s) {
  return s.remove(edgeSpace());
}

}  // namespace

bool isTagChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
         u == u'-' || (u >= 0x4E00 && u <= 0x9FFF);
}

bool isTagSpace(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
         u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

const QRegularExpression& hashtagRegex() {
  static const QRegularExpression re(QStringLiteral("(?:^|%1)#(%2+)").arg(kSpace, kTagChar));
  return re;
}

QStringList decodeTags(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  return text->split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString encodeTags(const QStringList& tags) {
  return tags.join(QLatin1Char(','));
}

std::optional<QString> tagsColumn(const QStringList& tags) {
  if (tags.isEmpty()) return std::nullopt;
  return encodeTags(tags);
}

ParsedTitle parseHashtags(const QString& rawTitle) {
  ParsedTitle out;
  QString title;
  qsizetype copied = 0;
  auto it = hashtagRegex().globalMatch(rawTitle);
  bool any = false;
  while (it.hasNext()) {
    const auto m = it.next();
    any = true;
    const QString tag = m.captured(1).toLower();
    if (!out.tags.contains(tag)) out.tags << tag;
    title += QStringView(rawTitle).mid(copied, m.capturedStart(0) - copied);
    title += QLatin1Char(' ');
    copied = m.capturedEnd(0);
  }
  if (!any) {
    out.title = trimmed(rawTitle);
    return out;
  }
  title += QStringView(rawTitle).mid(copied);
  title.replace(spaceRun(), QStringLiteral(" "));
  out.title = trimmed(title);
  return out;
}

}  // namespace qm
