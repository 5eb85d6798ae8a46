/*
 * Builds and runs the modal sheet that asks which tasks a finished work session belongs to.
 * AttributionSheetContent keeps the user's choices as plain state: selected ids, ticked ids, the
 * "no task" flag, expanded parents and open sections. Every change goes through rebuild(), which
 * regenerates the whole row list and hands it to the keyed model; a click, a task-list update, a
 * timer state change or the session times arriving all trigger it. Buttons start coroutines
 * (addTask, commit, discard); commit and discard end in finishWith, which fills the shared result
 * and closes the sheet. showAttributionSheet awaits the sheet and returns that shared result.
 */
#include "app/attribution_sheet.h"

#include "app/attribution_list.h"
#include "base/async.h"
#include "base/clock.h"
#include "core/store_error_text.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/mounted.h"
#include "core/widgets/snack_bar.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/tags.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/add_task_field.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/tasks/tag_title.h"
#include "features/tasks/task_groups.h"
#include "features/tasks/task_icons.h"
#include "features/tasks/task_texts.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace qm {
namespace {

// Caps the list's height: rebuild fixes the view at its content height plus 2, but never above
// this, so a longer list scrolls inside the sheet.
constexpr int kMaxListHeight = 280;
// The non-task keys have no colon as their second character, so taskIdOf returns an empty id for
// them and they can never be mistaken for a task.
const QString kNoTaskKey = QStringLiteral("none");
const QString kCompletedHeaderKey = QStringLiteral("header:completed");
const QString kFutureHeaderKey = QStringLiteral("header:future");

// Strips a one-character section prefix and its colon, e.g. "m:42" gives "42"; "none" or
// "header:future" give an empty string because their second character is not a colon.
QString taskIdOf(const QString& key) {
  // Task rows are keyed by section ("m:", "c:", "f:") and id.
  return key.size() > 2 && key[1] == QLatin1Char(':') ? key.mid(2) : QString();
}

class AttributionSheetContent final : public QWidget {
 public:
  // out is shared with showAttributionSheet, which reads it only after the sheet has closed;
  // strings_ must be set before any row or label text is made.
  AttributionSheetContent(Registry& registry, ThemeController& theme, SnackBarHost& snacks, QString sessionId,
                          std::optional<AttributionDraft> draft, std::shared_ptr<AttributionResult> out)
      : registry_(registry), theme_(theme), snacks_(&snacks), sessionId_(std::move(sessionId)), out_(std::move(out)) {
    setObjectName(QStringLiteral("attributionSheet"));
    strings_ = registry_.stringsProvider();
    const AppLocalizations& s = *strings_;

    // A draft restores the earlier choices as they were. Without one, the timer's current task is
    // preselected, and pre-ticked if it is already completed, so its row shows as done and commit
    // skips it.
    if (draft) {
      selected_ = draft->selectedIds;
      marked_ = draft->completedIds;
      noneChosen_ = draft->noTask;
      expanded_ = draft->expandedIds;
      futureExpanded_ = draft->futureOpen;
    } else if (const auto active = registry_.timerProvider().state().activeTaskId) {
      selected_ << *active;
      if (const auto t = findTask(*active); t && t->isCompleted) marked_ << *active;
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(10);
    title_ = new QLabel(s.attributionTitle(), this);
    title_->setObjectName(QStringLiteral("attributionTitle"));
    setTextStyle(title_, TextStyle::TitleLarge);
    title_->setWordWrap(true);
    question_ = new QLabel(s.attributionQuestion(), this);
    question_->setObjectName(QStringLiteral("attributionQuestion"));
    setTextStyle(question_, TextStyle::BodyMedium);
    question_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(question_);

    model_ = new AttributionListModel(this);
    model_->setStrings(strings_);
    view_ = new AttributionListView(this);
    view_->setListModel(model_);
    view_->rowDelegate()->setStrings(strings_);
    view_->setAccessibleName(s.attributionQuestion());
    column->addWidget(view_);

    // Page 0 is the "new task" button and page 1 the inline field row; setAdding switches between
    // them, and the fixed height keeps both pages the same size.
    addStack_ = new QStackedWidget(this);
    newTask_ = new QPushButton(s.attributionNewTask(), addStack_);
    newTask_->setObjectName(QStringLiteral("attributionNewTask"));
    newTask_->setProperty("variant", QStringLiteral("text"));
    addStack_->addWidget(newTask_);
    auto* addRow = new QWidget(addStack_);
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->setSpacing(6);
    addBox_ = new AddTaskField(registry_, addRow);
    addField_ = addBox_->field();
    addField_->setObjectName(QStringLiteral("attributionAddField"));
    addField_->setPlaceholderText(s.potatoNameHint());
    addField_->setAccessibleName(s.potatoNameHint());
    addButton_ = new QPushButton(s.attributionAddTask(), addRow);
    addButton_->setObjectName(QStringLiteral("attributionAddButton"));
    addButton_->setProperty("variant", QStringLiteral("text"));
    addClose_ = new QToolButton(addRow);
    addClose_->setObjectName(QStringLiteral("attributionAddClose"));
    addClose_->setAutoRaise(true);
    addClose_->setToolTip(s.close());
    addClose_->setAccessibleName(s.close());
    addLayout->addWidget(addBox_, 1);
    addLayout->addWidget(addButton_);
    addLayout->addWidget(addClose_);
    addStack_->addWidget(addRow);
    addStack_->setFixedHeight(44);
    column->addWidget(addStack_);

    // Why the last step failed (creating a task, storing the attribution); the sheet stays open.
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("attributionError"));
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->setProperty("role", QStringLiteral("error"));  // the theme's error colour, in both themes
    error_->hide();
    column->addWidget(error_);

    abandon_ = new QPushButton(s.attributionAbandon(), this);
    abandon_->setObjectName(QStringLiteral("attributionAbandon"));
    abandon_->setProperty("variant", QStringLiteral("danger-outlined"));
    commit_ = new QPushButton(s.attributionCommit(), this);
    commit_->setObjectName(QStringLiteral("attributionCommit"));
    commit_->setProperty("variant", QStringLiteral("filled"));
    commit_->setIcon(paintedIcon(PaintedIcon::Tomato));
    // Both buttons stretch to the full width at a fixed 44-pixel height, discard above commit.
    for (auto* b : {abandon_, commit_}) {
      b->setMinimumHeight(44);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      column->addWidget(b);
    }

    connect(view_, &AttributionListView::activated, this,
            [this](const QString& key, AttributionElement e) { onActivated(key, e); });
    connect(view_, &AttributionListView::menuRequested, this,
            [this](const QString& key, const QPoint& pos) { showMenu(key, pos); });
    // Expansion is stored by bare task id, so a parent's open state is the same whichever section
    // prefix its row carries.
    connect(view_, &AttributionListView::expandRequested, this, [this](const QString& key, bool open) {
      const QString id = taskIdOf(key);
      if (open)
        expanded_.insert(id);
      else
        expanded_.remove(id);
      rebuild();
    });
    connect(newTask_, &QPushButton::clicked, this, [this] { setAdding(true); });
    connect(addClose_, &QToolButton::clicked, this, [this] {
      addField_->clear();
      setAdding(false);
    });
    // The button and the field's own submit both run addTask.
    connect(addButton_, &QPushButton::clicked, this,
            [this] { detach(addTask(), QStringLiteral("Adding a todo failed: ")); });
    connect(addField_, &TagAutocompleteField::submitted, this,
            [this] { detach(addTask(), QStringLiteral("Adding a todo failed: ")); });
    connect(commit_, &QPushButton::clicked, this, [this] { detach(commit(), QStringLiteral("Attribution failed: ")); });
    connect(abandon_, &QPushButton::clicked, this, [this] { detach(discard(), QStringLiteral("Discard failed: ")); });

    // The list follows live data: task-list updates and timer state changes both rebuild the rows.
    registry_.taskListProvider().listen(this, [this] { rebuild(); });
    // The add button is disabled while AddTaskField reports it is busy; its failures are shown in
    // the sheet's error label.
    connect(addBox_, &AddTaskField::busyChanged, this, [this](bool busy) { addButton_->setEnabled(!busy); });
    connect(addBox_, &AddTaskField::failed, this, [this](const QString& message) { showError(message); });
    connect(&registry_.timerProvider(), &TimerEngine::stateChanged, this, [this] { rebuild(); });
    connect(&theme_, &ThemeController::paletteChanged, this, [this] { applyColors(); });

    // Colours are applied before the first rebuild. The session times load asynchronously; until
    // they arrive the completed section is not built.
    applyColors();
    rebuild();
    detach(loadSession(), QStringLiteral("Loading the session failed: "));
  }

 protected:
  // Other keys go to QWidget's default handling.
  void keyPressEvent(QKeyEvent* e) override {
    // The only way out besides the buttons: Escape asks to discard.
    if (e->key() == Qt::Key_Escape) {
      detach(discard(), QStringLiteral("Discard failed: "));
      e->accept();
      return;
    }
    QWidget::keyPressEvent(e);
  }

 private:
  // Reads the task list's current data, or its previous data while reloading; nullopt when there
  // is none yet or the id is absent.
  std::optional<Task> findTask(const QString& id) const {
    const auto tasks = registry_.taskListProvider().get().dataOrPrevious();
    if (!tasks) return std::nullopt;
    for (const Task& t : *tasks)
      if (t.id == id) return t;
    return std::nullopt;
  }

  void showError(const QString& text) {
    error_->setText(text);
    error_->setAccessibleName(text);
    error_->show();
  }

  // A task counts as chosen if it is selected or ticked; a chosen task forces its parent's
  // subtasks and its section open, so a chosen row is never hidden.
  bool chosen(const QString& id) const { return selected_.contains(id) || marked_.contains(id); }

  // checked is also true for tasks already completed, so those rows look ticked whether or not the
  // user ticked them.
  AttributionRow taskRow(const QString& prefix, const Task& t, bool subtask) const {
    AttributionRow r;
    r.kind = AttributionRowKind::Task;
    r.key = prefix + t.id;
    r.task = t;
    r.subtask = subtask;
    r.selected = selected_.contains(t.id);
    r.checked = marked_.contains(t.id) || t.isCompleted;
    return r;
  }

  // Rows come out in this order: the "no task" row, the pinned timer task, current top-level tasks
  // with any shown subtasks, the completed header and rows, then the future header and rows.
  // setRows updates the model by key, not by position.
  void rebuild() {
    const auto listData = registry_.taskListProvider().get().dataOrPrevious();
    const QList<Task> all = listData ? *listData : QList<Task>{};
    const QList<Task> active = registry_.activeTasksProvider();
    QSet<QString> activeIds;
    QHash<QString, QList<Task>> subsByParent;
    QList<Task> topLevel;
    // An empty parentId string counts as top level, the same as no parent.
    for (const Task& t : active) {
      activeIds.insert(t.id);
      if (t.parentId && !t.parentId->isEmpty())
        subsByParent[*t.parentId] << t;
      else
        topLevel << t;
    }
    std::vector<AttributionRow> rows;
    AttributionRow none;
    none.kind = AttributionRowKind::NoTask;
    none.key = kNoTaskKey;
    none.selected = noneChosen_;
    rows.push_back(none);

    // The timer's task, completed meanwhile, stays first so it can still be chosen.
    QString pinnedId;
    // The timer's task is pinned only when it is no longer among the active tasks and is not
    // deleted. pinnedId keeps it out of the completed section, so it appears once.
    if (const auto activeId = registry_.timerProvider().state().activeTaskId;
        activeId && !activeIds.contains(*activeId)) {
      for (const Task& t : all) {
        if (t.id == *activeId && !t.deletedAt) {
          pinnedId = t.id;
          rows.push_back(taskRow(QStringLiteral("m:"), t, t.parentId && !t.parentId->isEmpty()));
        }
      }
    }

    // Top-level tasks are split against the clock's current time: split.now fills the main list
    // under "m:", split.later the future section under "f:".
    const DeadlineSplit split = splitByDeadline(topLevel, registry_.clock().now());
    // A parent lists its subtasks when it is expanded or any subtask is chosen, and only if it has
    // any. Example: parent P with subtasks A and B, not expanded, B selected: shows is true and
    // the rows are P, A, B.
    auto addParents = [&](const QList<Task>& parents, const QString& prefix, std::vector<AttributionRow>& out) {
      for (const Task& p : parents) {
        const QList<Task> subs = subsByParent.value(p.id);
        bool shows = expanded_.contains(p.id);
        for (const Task& s : subs) shows = shows || chosen(s.id);
        shows = shows && !subs.isEmpty();
        AttributionRow row = taskRow(prefix, p, false);
        row.activeSubtasks = int(subs.size());
        row.showsSubtasks = shows;
        out.push_back(row);
        if (shows)
          for (const Task& s : subs) out.push_back(taskRow(prefix, s, true));
      }
    };
    addParents(split.now, QStringLiteral("m:"), rows);

    // The completed section needs both session times and takes tasks completed between them,
    // inclusive at both ends.
    if (sessionStart_ && sessionEnd_) {
      QHash<QString, const Task*> byId;
      for (const Task& t : all) byId.insert(t.id, &t);
      std::vector<AttributionRow> done;
      bool anyChosen = false;
      for (const Task& t : all) {
        if (!t.isCompleted || t.deletedAt || !t.completedAt || t.id == pinnedId) continue;
        if (*t.completedAt < *sessionStart_ || *t.completedAt > *sessionEnd_) continue;
        const bool sub = t.parentId && !t.parentId->isEmpty();
        AttributionRow r = taskRow(QStringLiteral("c:"), t, sub);
        r.completedSection = true;
        // A completed subtask gets a parent line only when the parent is in the loaded list;
        // otherwise it stays empty.
        if (sub)
          if (const Task* parent = byId.value(*t.parentId))
            r.parentLine = tagPrefixedPlain(false, decodeTags(parent->tags), parent->title);
        anyChosen = anyChosen || chosen(t.id);
        done.push_back(std::move(r));
      }
      if (!done.empty()) {
        AttributionRow h;
        h.kind = AttributionRowKind::CompletedHeader;
        h.key = kCompletedHeaderKey;
        h.count = int(done.size());
        // The header opens when the user toggled it or a row in it is chosen; count counts every
        // row, even while closed.
        h.open = completedExpanded_ || anyChosen;
        rows.push_back(h);
        if (h.open) rows.insert(rows.end(), done.begin(), done.end());
      }
    }

    std::vector<AttributionRow> future;
    addParents(split.later, QStringLiteral("f:"), future);
    // The future count includes subtask rows that addParents emitted for open parents: one
    // expanded parent with two subtasks gives a count of 3.
    if (!future.empty()) {
      bool anyChosen = false;
      for (const auto& r : future) anyChosen = anyChosen || chosen(r.task.id);
      AttributionRow h;
      h.kind = AttributionRowKind::FutureHeader;
      h.key = kFutureHeaderKey;
      h.count = int(future.size());
      h.open = futureExpanded_ || anyChosen;
      rows.push_back(h);
      if (h.open) rows.insert(rows.end(), future.begin(), future.end());
    }
    model_->setRows(std::move(rows));
    // E.g. content 150 gives a height of 152; content 400 is capped at 280.
    view_->setFixedHeight(qMin(kMaxListHeight, model_->contentHeight() + 2));
  }

  // Colours are delegate state, not model data, so the viewport is repainted by hand after they
  // change.
  void applyColors() {
    const AppTheme& t = theme_.theme();
    const AppPalette p = theme_.palette();
    view_->rowDelegate()->setColors(TaskListColors::from(t, p));
    newTask_->setIcon(taskIcon(TaskIcon::Plus, t.primary));
    addClose_->setIcon(taskIcon(TaskIcon::Close, p.muted));
    abandon_->setIcon(taskIcon(TaskIcon::Cancel, p.danger));
    view_->viewport()->update();
  }

  // Opening the form focuses the field; closing only switches the page and leaves the field's text
  // alone.
  void setAdding(bool adding) {
    addStack_->setCurrentIndex(adding ? 1 : 0);
    if (adding) addField_->setFocus(Qt::OtherFocusReason);
  }

  // Any selection clears "no task". selected_ keeps the order of choosing, and a newly chosen id
  // goes to the end.
  void toggleSelected(const QString& id) {
    noneChosen_ = false;
    if (selected_.contains(id))
      selected_.removeAll(id);
    else
      selected_ << id;
    rebuild();
  }

  // Unticking leaves the task selected; ticking also selects it, appending it to the selection if
  // absent.
  void toggleMarked(const QString& id) {
    noneChosen_ = false;
    if (marked_.contains(id)) {
      marked_.removeAll(id);  // stays selected
    } else {
      marked_ << id;
      if (!selected_.contains(id)) selected_ << id;
    }
    rebuild();
  }

  // "No task" clears every selection and tick; the two headers only flip their section's open
  // flag.
  void onActivated(const QString& key, AttributionElement e) {
    if (key == kNoTaskKey) {
      selected_.clear();
      marked_.clear();
      noneChosen_ = true;
      rebuild();
      return;
    }
    if (key == kCompletedHeaderKey) {
      completedExpanded_ = !completedExpanded_;
      rebuild();
      return;
    }
    if (key == kFutureHeaderKey) {
      futureExpanded_ = !futureExpanded_;
      rebuild();
      return;
    }
    // The row is looked up again by key; stale or unknown keys are ignored. The circle ticks only
    // tasks not yet completed, the chip toggles expansion, and any other element toggles
    // selection.
    const QString id = taskIdOf(key);
    const int r = model_->rowOf(key);
    if (id.isEmpty() || r < 0) return;
    const AttributionRow& row = model_->row(r);
    switch (e) {
      case AttributionElement::Circle:
        if (!row.task.isCompleted) toggleMarked(id);
        break;
      case AttributionElement::Chip:
        if (expanded_.contains(id))
          expanded_.remove(id);
        else
          expanded_.insert(id);
        rebuild();
        break;
      default:
        toggleSelected(id);
        break;
    }
  }

  // Copies the choices except completedExpanded_, so after a detour the completed section starts
  // closed unless a chosen task forces it open.
  AttributionDraft draft() const {
    return AttributionDraft{selected_, marked_, noneChosen_, expanded_, futureExpanded_};
  }

  // The result is stored before the sheet finishes, so the awaiting showAttributionSheet already
  // sees it; every result carries the current draft.
  void finishWith(AttributionResult result) {
    result.draft = draft();
    *out_ = std::move(result);
    BottomSheet::finish(this, QVariant(true));
  }

  // Only task rows get a menu. The Task is copied into the action, so it still works if the list
  // rebuilds before it fires; "add subtask" is offered only for top-level tasks.
  void showMenu(const QString& key, const QPoint& pos) {
    const int r = model_->rowOf(key);
    if (r < 0 || !model_->row(r).isTask()) return;
    const Task task = model_->row(r).task;
    const bool topLevel = !task.parentId || task.parentId->isEmpty();
    const AppLocalizations& s = *strings_;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("attributionMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(taskIcon(TaskIcon::Edit, theme_.palette().muted), s.taskMenuEdit());
    edit->setObjectName(QStringLiteral("attributionMenuEdit"));
    connect(edit, &QAction::triggered, this, [this, task] {
      AttributionResult res;
      res.kind = AttributionResult::Kind::OpenEdit;
      res.task = task;
      finishWith(res);
    });
    if (topLevel) {
      QAction* addSub = menu->addAction(taskIcon(TaskIcon::SubtaskAdd, theme_.palette().muted), s.taskMenuAddSub());
      addSub->setObjectName(QStringLiteral("attributionMenuAddSub"));
      connect(addSub, &QAction::triggered, this, [this, id = task.id] {
        AttributionResult res;
        res.kind = AttributionResult::Kind::OpenAddSub;
        res.parentId = id;
        finishWith(res);
      });
    }
    menu->popup(pos);
  }

  // alive is checked after the await because the sheet may be gone by then; an unknown session
  // leaves the completed section out.
  QCoro::Task<> loadSession() {
    auto alive = mounted(this);
    auto load = registry_.pomodoroRepoProvider().getById(sessionId_);
    const std::optional<PomodoroSession> session = co_await std::move(load);
    if (!alive || !session) co_return;
    sessionStart_ = session->startedAt;
    sessionEnd_ = session->endedAt;
    rebuild();
  }

  // On success the new task is selected, "no task" is cleared and the form closes; on nullopt
  // nothing changes here.
  QCoro::Task<> addTask() {
    auto alive = mounted(this);
    auto submit = addBox_->submit();
    const std::optional<Task> created = co_await std::move(submit);
    if (!alive || !created) co_return;
    error_->hide();
    noneChosen_ = false;
    if (!selected_.contains(created->id)) selected_ << created->id;
    setAdding(false);
    rebuild();
  }

  // committing_ blocks a second commit and any discard. At least one choice is required, otherwise
  // a snack bar asks for one. Steps run in order: store the attribution, complete the ticked
  // tasks, start the break.
  QCoro::Task<> commit() {
    if (committing_) co_return;
    if (selected_.isEmpty() && marked_.isEmpty() && !noneChosen_) {
      if (snacks_) snacks_->show(strings_->attributionNeedSelect());
      co_return;
    }
    auto alive = mounted(this);
    committing_ = true;
    TimerEngine& engine = registry_.timerProvider();
    TaskRepository& tasks = registry_.taskRepoProvider();
    const QString sessionId = sessionId_;
    // The choices are copied before the first await, so clicks during the commit do not change
    // what is stored; "no task" stores an empty selection.
    const QStringList selected = noneChosen_ ? QStringList{} : selected_;
    const QStringList marked = marked_;
    try {
      auto attribute = engine.attribute(sessionId, selected);
      co_await std::move(attribute);
      for (const QString& id : marked) {
        auto read = tasks.getById(id);
        const std::optional<Task> t = co_await std::move(read);
        // Missing, already completed or deleted tasks are skipped, as is the timer task that was
        // pre-ticked because it was already done.
        if (!t || t->isCompleted || t->deletedAt) continue;
        // A parent completed alone would hide its open subtasks (their parent leaves every list)
        // while their reminders keep firing: complete them with it, as the task list does.
        bool openChildren = false;
        // Only top-level tasks are checked for open subtasks.
        if (!t->parentId || t->parentId->isEmpty()) {
          auto children = tasks.activeChildrenOf(id);
          openChildren = !(co_await std::move(children)).isEmpty();
        }
        auto complete = openChildren ? tasks.completeWithChildren(id) : tasks.complete(id);
        co_await std::move(complete);
      }
      auto start = engine.start();
      co_await std::move(start);
    } catch (const std::exception& e) {
      // The sheet stays open with its choices and says why; what was stored before stays stored.
      if (alive) {
        committing_ = false;
        showError(storeErrorText(e, *strings_));
      }
      co_return;
    } catch (...) {
      // Any other exception resets the flag so the sheet can retry, and is rethrown to the caller.
      if (alive) committing_ = false;
      throw;
    }
    if (!alive) co_return;
    AttributionResult res;
    res.kind = AttributionResult::Kind::Commit;
    finishWith(res);
  }

  // The dialog cannot be dismissed, so it resolves only through a button. discarding_ is reset
  // once it answers, before the pending session is abandoned.
  QCoro::Task<> discard() {
    if (discarding_ || committing_) co_return;
    discarding_ = true;
    auto alive = mounted(this);
    const AppLocalizations& s = *strings_;
    // The safe answer is the filled one; discarding is a text button in the error colour.
    ChoiceDialogSpec spec;
    spec.title = s.attributionDiscardTitle();
    spec.text = s.attributionDiscardText();
    spec.no = {s.attributionDiscardBack(), DialogButtonLook::Filled, {}};
    spec.yes = {s.attributionDiscardConfirm(), DialogButtonLook::Danger, {}};
    spec.dismissible = false;
    auto ask = confirmDialog(this, spec);
    const bool yes = co_await std::move(ask);
    if (!alive) co_return;
    discarding_ = false;
    if (!yes) co_return;
    TimerEngine& engine = registry_.timerProvider();
    // Only after confirmation is the pending session abandoned, and only then does the sheet close
    // with Kind::Abandon.
    auto abandon = engine.abandonPending(sessionId_);
    co_await std::move(abandon);
    if (!alive) co_return;
    AttributionResult res;
    res.kind = AttributionResult::Kind::Abandon;
    finishWith(res);
  }

  Registry& registry_;
  ThemeController& theme_;
  QPointer<SnackBarHost> snacks_;
  QString sessionId_;
  std::shared_ptr<AttributionResult> out_;
  std::shared_ptr<const AppLocalizations> strings_;

  // Ordered; the first id is the primary task.
  QStringList selected_;
  QStringList marked_;
  bool noneChosen_ = false;
  // Bare task ids, without section prefix.
  QSet<QString> expanded_;
  bool futureExpanded_ = false;
  bool completedExpanded_ = false;
  bool committing_ = false;
  bool discarding_ = false;
  // Both set by loadSession; the completed section needs both.
  std::optional<QDateTime> sessionStart_;
  std::optional<QDateTime> sessionEnd_;

  QLabel* title_ = nullptr;
  QLabel* question_ = nullptr;
  AttributionListModel* model_ = nullptr;
  AttributionListView* view_ = nullptr;
  QStackedWidget* addStack_ = nullptr;
  QPushButton* newTask_ = nullptr;
  AddTaskField* addBox_ = nullptr;
  TagAutocompleteField* addField_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QToolButton* addClose_ = nullptr;
  QPushButton* abandon_ = nullptr;
  QPushButton* commit_ = nullptr;
};

}  // namespace

// The sheet is not dismissible and is sized to its content. finishWith closes it with true, so an
// invalid value means it closed some other way and yields Kind::None.
QCoro::Task<AttributionResult> showAttributionSheet(QWidget* window, Registry& registry, ThemeController& theme,
                                                    SnackBarHost& snacks, QString sessionId,
                                                    std::optional<AttributionDraft> draft) {
  auto result = std::make_shared<AttributionResult>();
  auto* content = new AttributionSheetContent(registry, theme, snacks, sessionId, std::move(draft), result);
  BottomSheetOptions options;
  options.dismissible = false;
  options.heightToContent = true;
  options.showDragHandle = false;
  options.accessibleName = registry.stringsProvider()->attributionTitle();
  auto sheet = BottomSheet::show(window, content, options);
  const QVariant closed = co_await std::move(sheet);
  if (!closed.isValid()) co_return AttributionResult{};
  co_return *result;
}

}  // namespace qm
