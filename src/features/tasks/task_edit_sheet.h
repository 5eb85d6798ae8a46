#pragma once

// TaskEditSheet: the editor of one task in a bottom sheet. It creates a task (or a subtask of a given
// parent) or edits one: title with tags, notes, estimated tomatoes, the schedule (through the schedule
// sheet) and the reminder. For a repeating task the user first picks "this instance" or the whole
// series. Nothing is written before Save; Enter in the title and Ctrl+Enter in the notes save,
// Escape closes without saving.
//
// Entry point for every caller (task list, attribution sheet, links):
//
//   co_await showTaskEditSheet(window, registry, task);              // edit
//   co_await showTaskEditSheet(window, registry, {}, parentId);      // new subtask
//   co_await showTaskEditSheet(window, registry);                    // new task

#include "data/local/records.h"
#include "data/models/repeat_config.h"
#include "features/tasks/task_edit_logic.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qm {

class AppLocalizations;
class Registry;

// Opens the editor over `context`'s window and resolves once it has closed. With an existing
// repeating task (and no parent id) it first asks for the edit scope; dismissing that opens nothing.
QCoro::Task<> showTaskEditSheet(QWidget* context, Registry& registry, std::optional<Task> existing = std::nullopt,
                                std::optional<QString> parentId = std::nullopt);

// The scope choice for a repeating task; nothing when dismissed.
QCoro::Task<std::optional<RepeatEditMode>> showRepeatEditChoice(QWidget* context,
                                                                std::shared_ptr<const AppLocalizations> strings);

class TaskEditSheet final : public QWidget {
  Q_OBJECT
 public:
  TaskEditSheet(Registry& registry, std::optional<Task> existing, std::optional<QString> parentId,
                std::optional<RepeatEditMode> mode, QWidget* parent = nullptr);

  const task_edit::Schedule& schedule() const { return schedule_; }
  std::optional<qint64> estimate() const { return estimate_; }
  QLineEdit* titleField() const { return title_; }

  // The same steps as the controls (tests and keyboard paths use them).
  QCoro::Task<> save();
  QCoro::Task<> remove();
  QCoro::Task<> pickSchedule();
  // Replaces the schedule as a confirmed schedule pick does, then applies the default reminder.
  void applySchedulePick(const task_edit::Schedule& picked);

 Q_SIGNALS:
  void saved();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void refreshEstimate();
  void refreshSchedule();
  void rebuildReminder();
  void fitReminderRow();
  void clearSchedule();
  QString titleText() const;
  void onDaysChosen(int value);
  QCoro::Task<> pickReminderCustom();
  void showError(const QString& text);

  Registry& registry_;
  std::shared_ptr<const AppLocalizations> strings_;
  std::optional<Task> existing_;
  std::optional<QString> parentId_;
  std::optional<RepeatEditMode> mode_;
  bool isSubtask_ = false;
  std::optional<qint64> estimate_;
  task_edit::Schedule schedule_;
  bool busy_ = false;

  QLineEdit* title_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  QPushButton* minus_ = nullptr;
  QPushButton* plus_ = nullptr;
  QLabel* estimateValue_ = nullptr;
  QWidget* estimateTomato_ = nullptr;
  QFrame* scheduleRow_ = nullptr;
  QLabel* scheduleSummary_ = nullptr;
  QToolButton* scheduleClear_ = nullptr;
  QWidget* reminderHost_ = nullptr;
  QHBoxLayout* reminderLayout_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace qm
