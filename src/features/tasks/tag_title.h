#pragma once

// A task's title with its tags put back in front, for display: as styled pieces (each tag "#tag "
// in the tag style, then the title) or as plain text ("#a #b title").

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace qm {

struct TitlePiece {
  QString text;
  bool tag = false;
  bool operator==(const TitlePiece&) const = default;
};

// No tags: one piece, the title. Otherwise "#" + tag + " " per tag (tag style), then the title.
QList<TitlePiece> tagPrefixedTitleSpan(const QStringList& tags, const QString& title);

// The title alone when `skip` is set or there are no tags; otherwise "#a #b" + " " + title.
QString tagPrefixedPlain(bool skip, const QStringList& tags, const QString& title);

struct TitleStyle {
  QFont base;
  QFont tag;  // the base font at weight 600
  QColor baseColor;
  QColor tagColor;
  bool strikeOut = false;
};

// The tag font for a base font: the same at weight 600.
QFont tagFontFor(QFont base);

// Paints the pieces on one line inside `rect` (vertically centred), cut with an ellipsis where they
// do not fit. Returns the width used.
qreal paintTitleSpan(QPainter& p, const QRectF& rect, const QList<TitlePiece>& pieces, const TitleStyle& style);
// The width the pieces need uncut.
qreal titleSpanWidth(const QList<TitlePiece>& pieces, const TitleStyle& style);

// The pieces on at most two lines of `width`: one line when they fit with `lastLineReserve` to spare
// (room for what follows the title, such as a tomato count); otherwise the first line breaks where the
// text may break (between words, or between characters in Chinese) and the second line takes the rest
// (to be cut with an ellipsis when painted). The reserve is kept free on the last line.
QList<QList<TitlePiece>> wrapTitleSpan(const QList<TitlePiece>& pieces, const TitleStyle& style, qreal width,
                                       qreal lastLineReserve);

}  // namespace qm
