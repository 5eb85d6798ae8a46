#pragma once

// The small dialogs of the history page: the tomato's details with its note
// editor, and the two custom-range pickers' shared frame. All are opened with openDialog() and awaited.

#include "core/widgets/rounded_dialog.h"
#include "data/local/records.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qm {

class AppLocalizations;

namespace history {

// Asks for a tomato's note; the trimmed text, or nothing when cancelled.
QCoro::Task<std::optional<QString>> editNoteDialog(QWidget* parent, std::shared_ptr<const AppLocalizations> strings,
                                                   QString current);

// The details of one tomato. "Edit note" asks for a note and hands it to `save` (which stores it and
// reloads the page); the dialog then shows the new note and reports it through `noteChanged`.
class PomodoroDetailDialog final : public RoundedDialog {
  Q_OBJECT
 public:
  using SaveNote = std::function<QCoro::Task<>(QString id, QString note)>;
  PomodoroDetailDialog(QWidget* parent, std::shared_ptr<const AppLocalizations> strings, PomodoroSession session,
                       QList<Task> tasks, SaveNote save);
  QString note() const { return note_; }

 Q_SIGNALS:
  void noteChanged(const QString& id, const QString& note);

 private:
  static QCoro::Task<> runEdit(QPointer<PomodoroDetailDialog> self);
  void showNote();
  void fitToContent();

  std::shared_ptr<const AppLocalizations> strings_;
  PomodoroSession session_;
  SaveNote save_;
  QString note_;
  QLabel* noteValue_ = nullptr;
  QScrollArea* fieldsArea_ = nullptr;
  QWidget* fields_ = nullptr;
};

}  // namespace history
}  // namespace qm
