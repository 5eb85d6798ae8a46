#pragma once

// The small dialogs of the history page: a rounded frameless base, the tomato's details with its note
// editor, and the two custom-range pickers' shared frame. All are opened with openDialog() and awaited.

#include "data/local/records.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qm {

class AppLocalizations;

namespace history {

// A frameless dialog with rounded corners on the surface colour, a title and a column for content.
class RoundedDialog : public QDialog {
  Q_OBJECT
 public:
  RoundedDialog(QWidget* parent, const QString& title);
  QVBoxLayout* body() const { return body_; }
  QLabel* titleLabel() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QVBoxLayout* body_;
  QLabel* title_;
  bool translucent_ = false;
};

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

  std::shared_ptr<const AppLocalizations> strings_;
  PomodoroSession session_;
  SaveNote save_;
  QString note_;
  QLabel* noteValue_ = nullptr;
};

}  // namespace history
}  // namespace qm
