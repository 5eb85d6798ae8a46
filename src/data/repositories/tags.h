#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

class QRegularExpression;

namespace qm {

// What a tag is, defined once: the title parser below, the tag highlighter and the tag suggestions of
// the text fields all use these, so a tag that is highlighted or suggested is exactly the tag stored.

// Tag characters: ASCII letters and digits, "_", "-" and the CJK Unified Ideographs U+4E00 to U+9FFF.
// Nothing else (no accented letter, no kana, no full-width letter or digit).
bool isTagChar(QChar c);
// White space that may stand before the "#" of a tag: \t to \r, the space separators (U+0020, U+00A0,
// U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000 the ideographic space of Chinese input methods),
// U+2028, U+2029 and U+FEFF.
bool isTagSpace(QChar c);
// A tag inside a text: "#" at the start of the text or right after an isTagSpace character, followed
// by one or more tag characters. The whole match includes that white-space character; capture 1 is the
// name without "#".
const QRegularExpression& hashtagRegex();

// Tags are stored in tasks.tags as one text: lower-case names without "#", joined with "," and no
// spaces, unique within the task, in order of first appearance; NULL (never "") when there are none.

// No text or "" gives no tags; otherwise the pieces between commas, empty pieces dropped, unchanged.
QStringList decodeTags(const std::optional<QString>& text);
// The names joined with ",".
QString encodeTags(const QStringList& tags);
// What to store for a list of names: the joined text, or nothing when the list is empty.
std::optional<QString> tagsColumn(const QStringList& tags);

struct ParsedTitle {
  QString title;
  QStringList tags;
  bool operator==(const ParsedTitle&) const = default;
};

// Splits a typed title into the title and its tags (tags as hashtagRegex() finds them). Tags come out
// lower-cased, de-duplicated, in order of first appearance; the title loses every tag (and the white
// space before it), has its runs of white space collapsed to one space, and is trimmed. Without any
// tag the title is only trimmed.
ParsedTitle parseHashtags(const QString& rawTitle);

}  // namespace qm
