#pragma once

// The tag-aware text buffer of a one-line field: HashtagTextEditingController draws every tag of the
// text ("#" at the start or after white space, then tag characters, as the task repository reads
// them) in the tag colour at weight 600, and underlines the text an input method is composing, also
// inside a tag. It works like QSyntaxHighlighter for a QLineEdit: attach it to a field and it keeps the
// field's text layout formatted; editing, undo, selection and input methods stay the field's own.
//
// Composition: the composing text is not part of QLineEdit::text(); it is drawn at the cursor. The
// controller forwards each input-method event to the field unchanged and then sets the formats of the
// whole line (text with the composing text at the cursor) in a second, format-only event that repeats
// the same composing text and cursor, so nothing is inserted or cancelled by it.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QInputMethodEvent;
class QLineEdit;

namespace qm {

// One styled piece of a line.
struct HighlightPiece {
  int start = 0;
  int length = 0;
  bool tag = false;
  bool underline = false;
  bool operator==(const HighlightPiece&) const = default;
};

// The pieces of `text` in order, covering it: tags (with the white space before their "#") and the
// text between them, each split where it overlaps the composing range [composingStart,
// composingStart + composingLength), whose part is underlined. Empty pieces are left out.
QList<HighlightPiece> hashtagHighlight(const QString& text, int composingStart = -1, int composingLength = 0);

// The tag being typed at the cursor: its "#" position, the cursor and the text between them.
struct ActiveToken {
  int hashPos = 0;
  int cursor = 0;
  QString query;
  bool operator==(const ActiveToken&) const = default;
};

// Steps left from the cursor over tag characters; a token when the character before them is a "#"
// that starts the text or follows white space (as the repository reads tags).
std::optional<ActiveToken> activeTokenAt(const QString& text, int cursor);

// Known tags (in their order) that start with the lower-cased query and are not equal to it, at most
// `limit` of them.
QStringList tagSuggestions(const QStringList& knownTags, const QString& query, int limit = 6);

class HashtagTextEditingController final : public QObject {
  Q_OBJECT
 public:
  // Attaches to `field` (and becomes its child). The tag colour follows the field's palette
  // (QPalette::Highlight, the theme's primary colour) unless one is set.
  explicit HashtagTextEditingController(QLineEdit* field);

  QLineEdit* field() const { return field_; }
  QString text() const;
  void setText(const QString& text);
  void clear();

  void setTagColor(const QColor& color);
  QColor tagColor() const;

  bool isComposing() const { return !preedit_.isEmpty(); }
  QString composingText() const { return preedit_; }
  // The pieces applied to the field's line (text with the composing text at the cursor).
  const QList<HighlightPiece>& pieces() const { return pieces_; }

  // Formats the line again (after a change of text, composition or colour).
  void rehighlight();

 Q_SIGNALS:
  void compositionChanged(bool composing);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QLineEdit> field_;
  QString preedit_;
  int preeditCursor_ = -1;  // the input method's cursor inside the composing text
  bool preeditCursorShown_ = true;
  bool forwarding_ = false;
  std::optional<QColor> tagColor_;
  QList<HighlightPiece> pieces_;
};

}  // namespace qm
