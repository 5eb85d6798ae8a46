/*
 * Builds the English sentence that each ExportError carries as its what() text. Each kind has its
 * own template, filled with the path, and the detail follows after a colon, except for
 * TargetExists, where the detail goes inside the sentence.
 */
#include "data/export/export_error.h"

namespace qm {
namespace {

QString sentence(ExportError::Kind kind, const QString& path, const QString& detail) {
  QString text;
  switch (kind) {
    case ExportError::Kind::FolderNotWritable:
      text = QStringLiteral("cannot write in the folder of %1").arg(path);
      break;
    case ExportError::Kind::WriteFailed:
      text = QStringLiteral("could not write %1").arg(path);
      break;
    case ExportError::Kind::DiskFull:
      text = QStringLiteral("the disk is full; %1 was not written").arg(path);
      break;
    case ExportError::Kind::TargetExists:
      // arg(path) fills only the lowest marker, %1, so %2 is left for the detail later: "a.db"
      // with "a Quillmere store" gives "a.db already exists and is not a Quillmere store; give
      // --force to replace it".
      text = QStringLiteral("%1 already exists and is not %2; give --force to replace it").arg(path);
      break;
    case ExportError::Kind::TargetInUse:
      text =
          QStringLiteral("%1 is a database another program has open (a running Quillmere?); close it first").arg(path);
      break;
    case ExportError::Kind::TargetIsStore:
      text = QStringLiteral("%1 is the Quillmere store itself; choose another file").arg(path);
      break;
    case ExportError::Kind::TargetIsFolder:
      text = QStringLiteral("%1 is a folder; give a file name").arg(path);
      break;
    case ExportError::Kind::StoreUnreadable:
      text = QStringLiteral("could not read the store %1").arg(path);
      break;
  }
  // For TargetExists the detail names what may be replaced ("a Quillmere store"), inside the sentence.
  if (kind == ExportError::Kind::TargetExists) return text.arg(detail);
  // An empty detail adds nothing, not even the colon.
  if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
  return text;
}

}  // namespace

// The base class is built first, so the sentence reads path and detail before they are moved into
// the members.
ExportError::ExportError(Kind kind, QString path, QString detail)
    : std::runtime_error(sentence(kind, path, detail).toStdString()),
      kind_(kind),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

}  // namespace qm
