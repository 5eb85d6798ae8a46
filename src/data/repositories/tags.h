#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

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

// Splits a typed title into the title and its tags. A tag is "#" at the start or after a white-space
// character, followed by ASCII letters, digits, "_", "-" or CJK ideographs (U+4E00 to U+9FFF). Tags
// come out lower-cased, de-duplicated, in order of first appearance; the title loses every tag (and
// the white space before it), has its runs of white space collapsed to one space, and is trimmed.
// Without any tag the title is only trimmed.
ParsedTitle parseHashtags(const QString& rawTitle);

}  // namespace qm
