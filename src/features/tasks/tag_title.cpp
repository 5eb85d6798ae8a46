#include "features/tasks/tag_title.h"

#include <QFontMetricsF>
#include <QPainter>

namespace qm {

QList<TitlePiece> tagPrefixedTitleSpan(const QStringList& tags, const QString& title) {
  QList<TitlePiece> out;
  out.reserve(tags.size() + 1);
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
    const qreal baseline = rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent();
    p.drawText(QPointF(x, baseline), text);
    x += width;
    if (text != piece.text) break;  // cut: nothing more fits
  }
  return x - rect.left();
}

}  // namespace qm
