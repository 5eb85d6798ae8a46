#pragma once

// AddTaskField: the one-line field that plants a top-level task from the line typed, used by the task
// list's add bar and the attribution sheet's new-todo field. It is a TagAutocompleteField offering the
// user's known tags (counted once per change of the task list, not per keystroke).
//
// submit(): trims the line; an empty line does nothing and keeps what was typed. While a task is being
// created a second submit is ignored (busy). The line is cleared only once the task is stored, and only
// if nothing new was typed meanwhile. A failure keeps the line, emits failed() with the store's message
// and is rethrown to the caller.

#include "data/local/records.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

class Registry;
class TagAutocompleteField;

class AddTaskField final : public QWidget {
  Q_OBJECT
 public:
  AddTaskField(Registry& registry, QWidget* parent = nullptr);

  TagAutocompleteField* field() const { return field_; }
  bool isBusy() const { return busy_; }

  // The created task, or nothing when the line was empty or a creation was already running.
  QCoro::Task<std::optional<Task>> submit();

 Q_SIGNALS:
  void busyChanged(bool busy);
  void failed(const QString& message);

 private:
  QStringList knownTags();
  void setBusy(bool busy);

  Registry& registry_;
  TagAutocompleteField* field_ = nullptr;
  QStringList knownTags_;
  bool knownTagsDirty_ = true;
  bool busy_ = false;
};

}  // namespace qm
