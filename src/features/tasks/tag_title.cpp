/*
 * Turns a tag list and a title into display pieces, each flagged as tag or title text, then
 * measures, wraps and paints them. tagPrefixedTitleSpan builds the pieces. titleSpanWidth,
 * wrapTitleSpan and paintTitleSpan each choose tag or base metrics per piece from the same
 * TitleStyle, so a measured width and a painted one agree. wrapTitleSpan splits the joined text at
 * most once, and paintTitleSpan draws a single line, eliding the piece that overruns.
 */
#include "features/tasks/tag_title.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace qm {

QList<TitlePiece> tagPrefixedTitleSpan(const QStringList& tags, const QString& title) {
  QList<TitlePiece> out;
  out.reserve(tags.size() + 1);
  // Each tag piece carries its own trailing space, so the title needs no separator: tags {a, b}
  // and title "Pay" give "#a ", "#b ", "Pay".
  for (const QString& tag : tags) out.append({QLatin1Char('#') + tag + QLatin1Char(' '), true});
  out.append({title, false});
  return out;
}

QString tagPrefixedPlain(bool skip, const QStringList& tags, const QString& title) {
  if (skip || tags.isEmpty()) return title;
  QString out;
  for (const QString& tag : tags) {
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += QLatin1Char('#') + tag;
  }
  return out + QLatin1Char(' ') + title;
}

QFont tagFontFor(QFont base) {
  base.setWeight(QFont::DemiBold);
  return base;
}

qreal titleSpanWidth(const QList<TitlePiece>& pieces, const TitleStyle& style) {
  const QFontMetricsF baseFm(style.base);
  const QFontMetricsF tagFm(style.tag);
  qreal w = 0;
  for (const auto& piece : pieces) w += (piece.tag ? tagFm : baseFm).horizontalAdvance(piece.text);
  return w;
}

namespace {

// The pieces covering the characters [from, to) of their joined text.
QList<TitlePiece> slice(const QList<TitlePiece>& pieces, qsizetype from, qsizetype to) {
  // `at` is where each piece starts in the joined text, and the overlap of [at, at + size) with
  // [from, to) is kept with its tag flag. For example, pieces "#a " and "Buy milk" sliced [0, 5)
  // give "#a " and "Bu"; a piece with no overlap is dropped.
  QList<TitlePiece> out;
  qsizetype at = 0;
  for (const TitlePiece& p : pieces) {
    const qsizetype start = std::max(from, at);
    const qsizetype end = std::min(to, at + p.text.size());
    if (start < end) out.append({p.text.mid(start - at, end - start), p.tag});
    at += p.text.size();
  }
  return out;
}

}  // namespace

QList<QList<TitlePiece>> wrapTitleSpan(const QList<TitlePiece>& pieces, const TitleStyle& style, qreal width,
                                       qreal lastLineReserve) {
  // A non-positive width means no room is known yet, so the pieces stay on one line.
  if (width <= 0 || titleSpanWidth(pieces, style) + lastLineReserve <= width) return {pieces};
  QString text;
  QList<QTextLayout::FormatRange> formats;
  // Tag pieces get a format range in the tag font, so the layout breaks the text where painting
  // would.
  for (const TitlePiece& p : pieces) {
    if (p.tag) {
      QTextLayout::FormatRange r;
      r.start = int(text.size());
      r.length = int(p.text.size());
      r.format.setFont(style.tag);
      formats.append(r);
    }
    text += p.text;
  }
  // Where a line of width `w` ends.
  auto breakAt = [&](qreal w) -> qsizetype {
    QTextLayout layout(text, style.base);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only the first line decides the break. Its width is kept at 1 or more because the width
    // minus the reserve can be zero or negative.
    if (line.isValid()) line.setLineWidth(std::max<qreal>(1, w));
    layout.endLayout();
    return line.isValid() ? line.textLength() : text.size();
  };
  qsizetype cut = breakAt(width);
  // Everything fits but what follows the title: the last words go down to make room for it.
  if (cut >= text.size()) cut = breakAt(width - lastLineReserve);
  // No usable break leaves one line for the painter to elide: either nothing fits on the first
  // line, or the layout still fits the whole text.
  if (cut <= 0 || cut >= text.size()) return {pieces};
  return {slice(pieces, 0, cut), slice(pieces, cut, text.size())};
}

qreal paintTitleSpan(QPainter& p, const QRectF& rect, const QList<TitlePiece>& pieces, const TitleStyle& style) {
  const QFontMetricsF baseFm(style.base);
  const QFontMetricsF tagFm(style.tag);
  qreal x = rect.left();
  const qreal right = rect.right();
  for (int i = 0; i < pieces.size() && x < right; ++i) {
    const TitlePiece& piece = pieces[i];
    const QFontMetricsF& fm = piece.tag ? tagFm : baseFm;
    QFont font = piece.tag ? style.tag : style.base;
    if (style.strikeOut && !piece.tag) font.setStrikeOut(true);
    const qreal available = right - x;
    qreal width = fm.horizontalAdvance(piece.text);
    QString text = piece.text;
    if (width > available) {
      text = fm.elidedText(piece.text, Qt::ElideRight, available);
      width = fm.horizontalAdvance(text);
    }
    if (text.isEmpty()) break;
    p.setFont(font);
    p.setPen(piece.tag ? style.tagColor : style.baseColor);
    // The baseline is worked out per piece from that piece's own font, centring its height in the
    // rect.
    const qreal baseline = rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent();
    p.drawText(QPointF(x, baseline), text);
    x += width;
    if (text != piece.text) break;  // cut: nothing more fits
  }
  return x - rect.left();
}

}  // namespace qm
