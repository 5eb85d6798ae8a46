#include "data/repositories/tags.h"

#include <QRegularExpression>

namespace qm {
namespace {

// White space as a typed title means it: ASCII controls \t to \r, the space separators (U+0020,
// U+00A0 no-break space, U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000 ideographic space), the line
// and paragraph separators and the byte-order mark. Spelled out so that no regex option changes it.
const QString kSpace = QStringLiteral(
    "[\\x{09}-\\x{0D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}\\x{FEFF}]");
// Tag characters: exactly ASCII letters and digits, "_", "-" and the CJK Unified Ideographs block
// (a Unicode-aware \w would also take accented letters, other scripts and full-width digits).
const QString kTagChar = QStringLiteral("[A-Za-z0-9_\\-\\x{4E00}-\\x{9FFF}]");

const QRegularExpression& hashtagPattern() {
  static const QRegularExpression re(QStringLiteral("(?:^|%1)#(%2+)").arg(kSpace, kTagChar));
  return re;
}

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
  auto it = hashtagPattern().globalMatch(rawTitle);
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
