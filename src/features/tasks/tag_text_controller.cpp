/*
 * Free functions split a line into tag and non-tag pieces, find the tag being typed at a cursor,
 * and filter known tags by prefix. The controller filters its field's events: each input-method
 * event updates the stored composing text and cursor, is forwarded to the field unchanged, and
 * then rehighlight sends a second, format-only input-method event built from hashtagHighlight. The
 * forwarding_ flag lets both sends pass the filter untouched and stops rehighlight from running
 * while the forwarded event is being handled.
 */
#include "features/tasks/tag_text_controller.h"

#include "data/repositories/tags.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextCharFormat>

namespace qm {

QList<HighlightPiece> hashtagHighlight(const QString& text, int composingStart, int composingLength) {
  QList<HighlightPiece> raw;
  int pos = 0;
  auto it = hashtagRegex().globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    // The gap before each match becomes a plain piece, so together the pieces cover the whole
    // text.
    if (m.capturedStart(0) > pos) raw.append({pos, int(m.capturedStart(0)) - pos, false, false});
    raw.append({int(m.capturedStart(0)), int(m.capturedLength(0)), true, false});
    pos = int(m.capturedEnd(0));
  }
  if (pos < text.size()) raw.append({pos, int(text.size()) - pos, false, false});
  // With no composing range, the tag and gap pieces are returned as they are.
  if (composingStart < 0 || composingLength <= 0) return raw;

  const int cs = composingStart;
  const int ce = composingStart + composingLength;
  QList<HighlightPiece> out;
  for (const auto& piece : raw) {
    const int ps = piece.start;
    const int pe = piece.start + piece.length;
    const int os = qMax(ps, cs);
    const int oe = qMin(pe, ce);
    // Pieces that miss the composing range are copied. Pieces that meet it are split: a tag [2,6)
    // with composing range [4,8) gives [2,4) tag and [4,6) tag underlined, and a following [6,10)
    // gives [6,8) underlined and [8,10) plain.
    if (os >= oe) {
      out.append(piece);
      continue;
    }
    if (os > ps) out.append({ps, os - ps, piece.tag, false});
    out.append({os, oe - os, piece.tag, true});
    if (pe > oe) out.append({oe, pe - oe, piece.tag, false});
  }
  return out;
}

std::optional<ActiveToken> activeTokenAt(const QString& text, int cursor) {
  // A cursor outside 0..size gives no token.
  if (cursor < 0 || cursor > text.size()) return std::nullopt;
  int i = cursor;
  while (i > 0 && isTagChar(text[i - 1])) --i;
  // With the cursor right after "#", the loop doesn't move and the query is empty, so every known
  // tag (up to the limit) matches in tagSuggestions.
  if (i == 0 || text[i - 1] != QLatin1Char('#')) return std::nullopt;
  const int hash = i - 1;
  if (hash > 0 && !isTagSpace(text[hash - 1])) return std::nullopt;
  return ActiveToken{hash, cursor, text.mid(i, cursor - i)};
}

QStringList tagSuggestions(const QStringList& knownTags, const QString& query, int limit) {
  QStringList out;
  const QString q = query.toLower();
  for (const QString& tag : knownTags) {
    const QString lower = tag.toLower();
    // Case-insensitive prefix match. A tag equal to the query is left out, so a fully typed tag
    // gets no suggestions; the loop stops at the limit and keeps the known order.
    if (lower.startsWith(q) && lower != q) {
      out << tag;
      if (out.size() >= limit) break;
    }
  }
  return out;
}

// The controller is a child of the field, and the first rehighlight formats any text the field
// already holds.
HashtagTextEditingController::HashtagTextEditingController(QLineEdit* field) : QObject(field), field_(field) {
  field->installEventFilter(this);
  connect(field, &QLineEdit::textChanged, this, &HashtagTextEditingController::rehighlight);
  // The composing text is drawn at the cursor: follow it.
  connect(field, &QLineEdit::cursorPositionChanged, this, [this] {
    if (isComposing()) rehighlight();
  });
  rehighlight();
}

QString HashtagTextEditingController::text() const {
  return field_ ? field_->text() : QString();
}

void HashtagTextEditingController::setText(const QString& text) {
  if (field_) field_->setText(text);
}

void HashtagTextEditingController::clear() {
  if (field_) field_->clear();
}

void HashtagTextEditingController::setTagColor(const QColor& color) {
  tagColor_ = color;
  rehighlight();
}

QColor HashtagTextEditingController::tagColor() const {
  if (tagColor_) return *tagColor_;
  // Without a set colour, the palette's Highlight is read each time, so palette changes carry
  // through.
  return field_ ? field_->palette().color(QPalette::Highlight) : QColor();
}

void HashtagTextEditingController::rehighlight() {
  // While an input-method event is being forwarded, the field is mid-change: format after it.
  if (!field_ || forwarding_) return;
  const QString text = field_->text();
  const int cursor = field_->cursorPosition();
  // Piece positions refer to this line, which has the composing text inserted at the cursor.
  const QString line = preedit_.isEmpty() ? text : text.left(cursor) + preedit_ + text.mid(cursor);
  pieces_ = hashtagHighlight(line, preedit_.isEmpty() ? -1 : cursor, int(preedit_.size()));

  QList<QInputMethodEvent::Attribute> attrs;
  if (!preedit_.isEmpty()) {
    // Repeats the input method's cursor, by default at the end of the composing text, so the
    // format-only event leaves the composition as it was.
    attrs.append({QInputMethodEvent::Cursor, preeditCursor_ < 0 ? int(preedit_.size()) : preeditCursor_,
                  preeditCursorShown_ ? 1 : 0, QVariant()});
  }
  const QColor color = tagColor();
  for (const auto& piece : pieces_) {
    if (!piece.tag && !piece.underline) continue;
    QTextCharFormat f;
    if (piece.tag) {
      f.setForeground(color);
      f.setFontWeight(QFont::DemiBold);
    }
    if (piece.underline) f.setFontUnderline(true);
    // Format positions of the event are relative to the cursor.
    attrs.append({QInputMethodEvent::TextFormat, piece.start - cursor, piece.length, f});
  }
  // The event carries no commit string, so it inserts nothing.
  QInputMethodEvent formatOnly(preedit_, attrs);
  forwarding_ = true;
  QCoreApplication::sendEvent(field_, &formatOnly);
  forwarding_ = false;
}

bool HashtagTextEditingController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && !forwarding_) {
    if (event->type() == QEvent::InputMethod) {
      auto* ime = static_cast<QInputMethodEvent*>(event);
      const bool wasComposing = isComposing();
      // The composing text and cursor are stored before forwarding, because rehighlight must
      // repeat them in its own event.
      preedit_ = ime->preeditString();
      preeditCursor_ = -1;
      preeditCursorShown_ = true;
      for (const auto& a : ime->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
          preeditCursor_ = a.start;
          preeditCursorShown_ = a.length != 0;
        }
      }
      forwarding_ = true;
      QCoreApplication::sendEvent(field_, ime);
      forwarding_ = false;
      rehighlight();
      if (wasComposing != isComposing()) Q_EMIT compositionChanged(isComposing());
      // The field already got the event through the forwarding send, so it is consumed here so it
      // isn't delivered twice. compositionChanged fires only when composing starts or stops.
      return true;
    }
    if (event->type() == QEvent::PaletteChange && !tagColor_) rehighlight();
    if (event->type() == QEvent::FocusOut && isComposing()) {
      // Losing focus ends the composition (the platform commits or drops it).
      preedit_.clear();
      Q_EMIT compositionChanged(false);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qm
