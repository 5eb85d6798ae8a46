/*
 * Puts together the task list screen: an add bar on top and a stack that shows the list view, a
 * spinner or an error text. The task list provider and the list head provider call refresh, which
 * regroups the tasks for the clock's current time and picks which stack page is shown. Clicks,
 * menus and drops from the view become repository calls run as coroutines through detach. Locale,
 * clock-format and palette changes re-apply texts and colours, and a single-shot timer regroups
 * when the local date moves on.
 */
#include "features/tasks/task_list_screen.h"

#include "base/async.h"
#include "base/clock.h"
#include "core/registry.h"
#include "core/store_error_text.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/mounted.h"
#include "core/widgets/snack_bar.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/add_task_field.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/tasks/task_groups.h"
#include "features/tasks/task_icons.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_list_view.h"
#include "features/tasks/task_reorder.h"
#include "features/tasks/task_texts.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace qm {
namespace {

// A small spinning arc shown while the task list loads.
class LoadingIndicator final : public QWidget {
 public:
  explicit LoadingIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("taskListLoading"));
    spin_.setStartValue(0.0);
    spin_.setEndValue(360.0);
    spin_.setDuration(1000);
    // One full turn per second, repeated without end; the animation only runs while the widget is
    // shown, see showEvent and hideEvent.
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      angle_ = v.toReal();
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { spin_.start(); }
  void hideEvent(QHideEvent*) override { spin_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF box(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32);
    // Qt counts arc angles in sixteenths of a degree, and negative angles run clockwise, so a
    // rising angle_ turns a three-quarter circle clockwise inside a 32-pixel square at the centre.
    p.drawArc(box, int(-angle_ * 16), 270 * 16);
  }

 private:
  QVariantAnimation spin_;
  qreal angle_ = 0;
};

QToolButton* iconButton(const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(40, 40);
  // Tab focus only, so clicking one of these buttons does not take focus away from the add field.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

TaskListScreen::TaskListScreen(Registry& registry, ThemeController& theme, SnackBarHost& snacks, QWidget* parent)
    : QWidget(parent), registry_(registry), theme_(theme), snacks_(&snacks) {
  setObjectName(QStringLiteral("taskListScreen"));
  strings_ = registry_.stringsProvider();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("addTaskBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 10, 6, 8);
  row->setSpacing(2);
  // The field itself is taken out of the box because the submit signal, the placeholder and the
  // shortcut all work on the inner field.
  addBox_ = new AddTaskField(registry_, bar);
  addField_ = addBox_->field();
  addField_->setObjectName(QStringLiteral("addTaskField"));
  addField_->setMinimumHeight(40);
  row->addWidget(addBox_, 1);
  row->addSpacing(4);
  detailedAdd_ = iconButton(QStringLiteral("detailedAddButton"), bar);
  settings_ = iconButton(QStringLiteral("settingsButton"), bar);
  row->addWidget(detailedAdd_);
  row->addWidget(settings_);
  column->addWidget(bar);

  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("taskListStack"));
  model_ = new TaskListModel(this);
  model_->setClock(&registry_.clock());
  view_ = new TaskListView(stack_);
  view_->setTaskModel(model_);
  view_->rowDelegate()->setNow([this] { return registry_.clock().now(); });
  loading_ = new LoadingIndicator(stack_);
  error_ = new QLabel(stack_);
  error_->setObjectName(QStringLiteral("taskListError"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  error_->setMargin(24);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_->setProperty("role", QStringLiteral("error"));  // the theme's error colour
  // Stack page order: list, spinner, error; refresh switches between them with setCurrentWidget.
  stack_->addWidget(view_);
  stack_->addWidget(loading_);
  stack_->addWidget(error_);
  column->addWidget(stack_, 1);

  connect(addField_, &TagAutocompleteField::submitted, this,
          [this] { detach(addTask(), QStringLiteral("Adding a todo failed: ")); });
  connect(addBox_, &AddTaskField::failed, this, [this](const QString& message) {
    // The typed line stays in the field, so nothing is lost.
    if (snacks_) snacks_->show(pick(*strings_, "Couldn't plant the todo: ", "土豆没埋成：") + message);
  });
  connect(detailedAdd_, &QToolButton::clicked, this, &TaskListScreen::newTaskRequested);
  connect(settings_, &QToolButton::clicked, this, &TaskListScreen::settingsRequested);
  connect(view_, &TaskListView::elementClicked, this, &TaskListScreen::onElementClicked);
  connect(view_, &TaskListView::editRequested, this, &TaskListScreen::requestEdit);
  connect(view_, &TaskListView::toggleCompletionRequested, this,
          [this](const QString& id) { detach(toggleCompletion(id), QStringLiteral("Completing a todo failed: ")); });
  connect(view_, &TaskListView::deleteRequested, this,
          [this](const QString& id) { detach(deleteWithUndo(id), QStringLiteral("Deleting a todo failed: ")); });
  connect(view_, &TaskListView::expandRequested, this,
          [this](const QString& id, bool expanded) { model_->setExpanded(id, expanded); });
  connect(view_, &TaskListView::menuRequested, this, &TaskListScreen::showMenu);
  connect(view_, &TaskListView::dropRequested, this, &TaskListScreen::onDrop);

  // Window-wide, so Ctrl+N reaches the add field from anywhere in the window, subject to the
  // visibility check below.
  auto* newTask = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
  newTask->setObjectName(QStringLiteral("focusAddBarShortcut"));
  newTask->setContext(Qt::WindowShortcut);
  connect(newTask, &QShortcut::activated, this, [this] {
    // Pages stand side by side in the pager: only the page on screen answers.
    if (!isVisible() || visibleRegion().isEmpty()) return;
    addField_->setFocus(Qt::ShortcutFocusReason);
  });

  registry_.taskListProvider().listen(this, [this] { refresh(); });
  registry_.taskListHeadProvider().listen(this, [this] {
    // The head provider refreshes only once it holds a head; an empty head leaves the screen as it
    // is.
    if (registry_.taskListHeadProvider().get()) refresh();
  });
  connect(&registry_, &Registry::localeChanged, this, [this] {
    strings_ = registry_.stringsProvider();
    retranslate();
  });
  // Row heights follow the texts, and a time in the other clock is wider or narrower.
  connect(&registry_, &Registry::timeOfDayChanged, this, &TaskListScreen::retranslate);
  connect(&theme_, &ThemeController::paletteChanged, this, &TaskListScreen::applyColors);

  dayTimer_.setSingleShot(true);
  connect(&dayTimer_, &QTimer::timeout, this, [this] {
    checkDayChange();
    view_->viewport()->update();  // deadline colours move with the clock
    armDayTimer();
  });

  // retranslate already calls refresh and needs the strings set just above; the calls after it set
  // colours, refresh again and start the first day timer.
  retranslate();
  applyColors();
  refresh();
  armDayTimer();
}

TaskListScreen::~TaskListScreen() = default;

void TaskListScreen::armDayTimer() {
  // Wake at the next local midnight, and at least once a minute: a timer does not count the time a
  // machine sleeps, and deadline colours change by the minute.
  const QDateTime now = registry_.clock().now();
  // The extra 50 ms puts the wake just past midnight. Example: at 23:59:30 it waits 30,050 ms; at
  // 10:00 it is clamped to 60,000 ms, and the lower bound of 50 ms covers a midnight that is
  // already due.
  const qint64 toMidnight = now.msecsTo(nextLocalMidnight(now)) + 50;
  dayTimer_.start(int(std::clamp<qint64>(toMidnight, 50, 60000)));
}

void TaskListScreen::checkDayChange() {
  // The grouping belongs to one local date (overdue and now/later split); once the date differs it
  // is regrouped.
  if (registry_.clock().now().toLocalTime().date() != model_->groups().day) refresh();
}

void TaskListScreen::refresh() {
  const auto& state = registry_.taskListProvider().get();
  // An error wins over any data and only swaps the stack page; the rows shown keep their grouping.
  if (state.hasError()) {
    error_->setText(pick(*strings_, "Error: ", "错误: ") + storeErrorText(state.errorPtr(), *strings_));
    stack_->setCurrentWidget(error_);
    return;
  }
  const auto& tasks = state.dataOrPrevious();
  if (!tasks) {
    // The window's start: the first screen from the list's head until the whole list comes.
    if (const auto& head = registry_.taskListHeadProvider().get()) {
      model_->setGroups(groupTaskListHead(*head, registry_.clock().now()));
      stack_->setCurrentWidget(view_);
      return;
    }
    stack_->setCurrentWidget(loading_);
    // An empty grouping removes every row, so the list is empty once it is shown again.
    model_->setGroups({});
    return;
  }
  // Grouping uses the current time, so every refresh also moves tasks between now and later when
  // their time comes.
  model_->setGroups(groupTasks(*tasks, registry_.clock().now()));
  stack_->setCurrentWidget(view_);
}

void TaskListScreen::retranslate() {
  const AppLocalizations& s = *strings_;
  addField_->setPlaceholderText(s.addTaskHint());
  addField_->setAccessibleName(s.addTaskHint());
  detailedAdd_->setToolTip(s.detailedAddTooltip());
  detailedAdd_->setAccessibleName(s.detailedAddTooltip());
  settings_->setToolTip(s.settingsTooltip() + QStringLiteral(" (Ctrl+,)"));
  settings_->setAccessibleName(s.settingsTooltip());
  view_->setAccessibleName(pick(s, "Todos", "土豆列表"));
  loading_->setAccessibleName(pick(s, "Loading", "加载中"));
  // The model and delegate get the table before the relayout, so rows are measured with the new
  // texts.
  model_->setStrings(strings_);
  view_->rowDelegate()->setStrings(strings_);
  view_->relayoutRows();  // texts of the other language wrap differently
  refresh();              // the error text is in the language too
  view_->viewport()->update();
}

void TaskListScreen::applyColors() {
  const AppTheme& t = theme_.theme();
  const AppPalette p = theme_.palette();
  view_->rowDelegate()->setColors(TaskListColors::from(t, p));
  // The icons are drawn in one colour, so a palette change has to make them anew.
  detailedAdd_->setIcon(taskIcon(TaskIcon::Tune, p.muted));
  settings_->setIcon(taskIcon(TaskIcon::Gear, p.muted));
  view_->viewport()->update();
}

// Returns a copy: rows point into a grouping that the next refresh replaces, and the copy stays
// valid after that. Headers and unknown ids give nothing.
std::optional<Task> TaskListScreen::taskOf(const QString& id) const {
  const int r = model_->rowOf(id);
  if (r < 0 || !model_->row(r).isTask()) return std::nullopt;
  return model_->row(r).task();
}

void TaskListScreen::requestEdit(const QString& id) {
  // Only while the row is still on screen.
  if (const auto task = taskOf(id)) Q_EMIT editTaskRequested(*task);
}

void TaskListScreen::onElementClicked(const QString& key, RowElement element) {
  switch (element) {
    case RowElement::Header:
      // Any header click flips whether the later group is open.
      model_->setLaterOpen(!model_->laterOpen());
      break;
    case RowElement::Circle:
      detach(toggleCompletion(key), QStringLiteral("Completing a todo failed: "));
      break;
    case RowElement::Title:
      requestEdit(key);
      break;
    case RowElement::Progress:
    case RowElement::Expand:
      model_->setExpanded(key, !model_->isExpanded(key));
      break;
    case RowElement::Pin:
      // The pin state to set is read from the task as it is now, so the click always flips it.
      if (const auto task = taskOf(key))
        detach(registry_.taskRepoProvider().togglePin(task->id, !task->isPinned),
               QStringLiteral("Pinning a todo failed: "));
      break;
    default:
      break;
  }
}

void TaskListScreen::onDrop(const QString& key, int oldIndex, int dropIndex) {
  const int r = model_->rowOf(key);
  // Only the head of the list is known yet: a new order of part of the siblings is no order.
  if (r < 0 || model_->groups().nowTotal >= 0) return;
  const QList<Task> siblings = model_->siblingsOf(r);
  // The list may have changed while the row was lifted: take its position as it stands now.
  int from = -1;
  for (int i = 0; i < siblings.size(); ++i)
    if (siblings[i].id == key) from = i;
  if (from < 0) return;
  // The drag's starting index is not used; from is found again by id above.
  Q_UNUSED(oldIndex);
  // reorderedSiblings gives nothing when there is no new order, and then the repository is not
  // called.
  if (const auto next = reorderedSiblings(siblings, from, dropIndex))
    detach(registry_.taskRepoProvider().reorderSiblings(*next), QStringLiteral("Reordering todos failed: "));
}

void TaskListScreen::showMenu(const QString& id, const QPoint& globalPos) {
  const int r = model_->rowOf(id);
  if (r < 0 || !model_->row(r).isTask()) return;
  const TaskRow& row = model_->row(r);
  const Task task = row.task();
  const bool topLevel = row.kind == TaskRowKind::Task;
  const AppLocalizations& s = *strings_;
  const AppPalette p = theme_.palette();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("taskMenu"));
  // The menu deletes itself when it closes; popup does not block, so the function returns at once.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* pin = menu->addAction(taskIcon(task.isPinned ? TaskIcon::PinOutlined : TaskIcon::PinFilled, p.muted),
                                 task.isPinned ? s.taskMenuUnpin() : s.taskMenuPin());
  pin->setObjectName(QStringLiteral("taskMenuPin"));
  // The task is captured as a copy, so the action still works when a refresh has replaced the
  // grouping while the menu is open.
  connect(pin, &QAction::triggered, this, [this, task] {
    detach(registry_.taskRepoProvider().togglePin(task.id, !task.isPinned), QStringLiteral("Pinning a todo failed: "));
  });
  QAction* edit = menu->addAction(taskIcon(TaskIcon::Edit, p.muted), s.taskMenuEdit());
  edit->setObjectName(QStringLiteral("taskMenuEdit"));
  // Edit and add-subtask look the row up again by id when chosen, so a task that left the list
  // meanwhile is ignored.
  connect(edit, &QAction::triggered, this, [this, id] { requestEdit(id); });
  if (topLevel) {
    QAction* addSub = menu->addAction(taskIcon(TaskIcon::SubtaskAdd, p.muted), s.taskMenuAddSub());
    addSub->setObjectName(QStringLiteral("taskMenuAddSub"));
    connect(addSub, &QAction::triggered, this, [this, id] {
      if (model_->rowOf(id) >= 0) Q_EMIT addSubtaskRequested(id);
    });
  }
  // Delete is the only entry drawn in the danger colour.
  QAction* del = menu->addAction(taskIcon(TaskIcon::Delete, p.danger), s.delete_());
  del->setObjectName(QStringLiteral("taskMenuDelete"));
  connect(del, &QAction::triggered, this,
          [this, id] { detach(deleteWithUndo(id), QStringLiteral("Deleting a todo failed: ")); });
  menu->popup(globalPos);
}

QCoro::Task<> TaskListScreen::addTask() {
  auto submit = addBox_->submit();
  // Only waits for the box's own submit; a failure arrives through the box's failed signal
  // connected in the constructor.
  co_await std::move(submit);
}

QCoro::Task<> TaskListScreen::toggleCompletion(QString id) {
  const auto task = taskOf(id);
  if (!task) co_return;
  auto alive = mounted(this);
  TaskRepository& repo = registry_.taskRepoProvider();
  if (task->isCompleted) {
    // A completed task is opened again straight away, whatever its subtasks.
    auto op = repo.uncomplete(id);
    co_await std::move(op);
    co_return;
  }
  const int r = model_->rowOf(id);
  const bool topLevel = model_->row(r).kind == TaskRowKind::Task;
  // Subtask rows never ask, since only top-level rows count open subtasks. Example: three subtasks
  // with one done give open = 2 and the dialog below.
  const int open = topLevel ? model_->openSubtaskCount(id) : 0;
  if (open > 0) {
    const AppLocalizations& s = *strings_;
    ChoiceDialogSpec spec;
    spec.title = s.openSubtasksTitle();
    spec.text = openSubtasksText(open, s);
    spec.no = {s.openSubtasksNotYet(), DialogButtonLook::Text, {}};
    spec.yes = {s.openSubtasksCompleteAll(), DialogButtonLook::Filled, {}};
    auto ask = confirmDialog(window(), spec);
    const bool all = co_await std::move(ask);
    // The screen may be destroyed while the dialog waits, so alive is checked first; choosing "not
    // yet" leaves the task open.
    if (!alive || !all) co_return;
    auto op = repo.completeWithChildren(id);
    co_await std::move(op);
    co_return;
  }
  auto op = repo.complete(id);
  co_await std::move(op);
}

QCoro::Task<> TaskListScreen::deleteWithUndo(QString id) {
  if (!taskOf(id)) co_return;
  auto alive = mounted(this);
  // The repository says what this delete took away (the task and its live direct subtasks) and what
  // it added (the next occurrence of a series whose only open one this was), so undo can put both back.
  auto op = registry_.taskRepoProvider().deleteForUndo(id);
  const DeletedTasks deleted = co_await std::move(op);
  // After the delete the screen may be gone, or there may be no snack host; then no undo is
  // offered.
  if (!alive || !snacks_) co_return;
  const AppLocalizations& s = *strings_;
  // The undo action can run after this screen is destroyed; the guarded pointer turns it into
  // nothing then, and `deleted` is captured by value so the action holds its own copy.
  QPointer<TaskListScreen> self(this);
  snacks_->show(pick(s, "Todo deleted", "已删除土豆"), SnackAction{pick(s, "Undo", "撤销"), [self, deleted] {
                                                                     if (self)
                                                                       detach(self->restore(deleted),
                                                                              QStringLiteral("Undo failed: "));
                                                                   }});
}

QCoro::Task<> TaskListScreen::restore(DeletedTasks deleted) {
  // Hands back exactly what deleteForUndo reported, so the repository can put back the removed
  // tasks and take away the occurrence it added.
  auto op = registry_.taskRepoProvider().undoDelete(std::move(deleted));
  co_await std::move(op);
}

}  // namespace qm
