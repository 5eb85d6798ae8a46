/*
 * Shows the task editor as a bottom sheet and turns its fields into a repository write.
 * showTaskEditSheet first re-reads the task. For a repeating task it then asks whether one
 * occurrence or the series is edited, and loads the series template for the latter, before
 * building TaskEditSheet. The sheet keeps its own working copy of the estimate and schedule, and
 * every change to them ends in refreshEstimate or refreshSchedule. refreshSchedule calls
 * rebuildReminder, which replaces the reminder drop-downs from reminderView and re-runs
 * fitReminderRow. save and remove run as detached coroutines, check that the sheet still exists
 * after each await, and finish the sheet only when the store call throws nothing.
 */
#include "features/tasks/task_edit_sheet.h"

#include "base/async.h"
#include "base/clock.h"
#include "core/registry.h"
#include "core/store_error_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/mounted.h"
#include "data/models/repeat_rules.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/schedule_sheet.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/tasks/task_icons.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace qm {

namespace {

// How far the reminder's drop-downs sit in from the sheet's edge (under the row's label).
constexpr int kReminderIndent = 28;

// An optional string that is present but empty counts as unset.
bool isSet(const std::optional<QString>& text) {
  return text && !text->isEmpty();
}

// An occurrence names its series by its template id; a row without one is its own series id.
QString seriesIdOf(const Task& row) {
  return isSet(row.repeatTemplateId) ? *row.repeatTemplateId : row.id;
}

QLabel* rowLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(appFont(TextStyle::BodyLarge));
  return label;
}

QLabel* iconLabel(TaskIcon icon, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(taskIcon(icon, parent->palette().color(QPalette::WindowText)).pixmap(20, 20));
  label->setFixedSize(22, 22);
  return label;
}

// Primary text takes the highlight colour through a style sheet. Other text clears it and carries
// the "muted" property instead.
void setPrimary(QWidget* w, bool primary) {
  w->setStyleSheet(primary ? QStringLiteral("color: palette(highlight);") : QString());
  w->setProperty("muted", !primary);
  repolish(w);
}

}  // namespace

// The two buttons finish the sheet with 0 for this occurrence and 1 for the series. An invalid
// result gives nullopt, and any valid value other than 1 means this occurrence.
QCoro::Task<std::optional<RepeatEditMode>> showRepeatEditChoice(QWidget* context,
                                                                std::shared_ptr<const AppLocalizations> strings) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("editScopeSheet"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 8, 20, 16);
  auto* title = new QLabel(strings->editScopeTitle(), content);
  title->setFont(appFont(TextStyle::TitleMedium));
  layout->addWidget(title);
  const QColor ink = content->palette().color(QPalette::WindowText);
  const std::tuple<const char*, QString, TaskIcon, int> entries[] = {
      {"editScopeThisInstance", strings->editScopeThisInstance(), TaskIcon::Event, 0},
      {"editScopeSeries", strings->editScopeSeries(), TaskIcon::Repeat, 1}};
  for (const auto& [name, text, icon, value] : entries) {
    auto* b = new QPushButton(taskIcon(icon, ink), text, content);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("variant", QStringLiteral("text"));
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 10px 4px;"));
    const int v = value;
    QObject::connect(b, &QPushButton::clicked, content, [content, v] { BottomSheet::finish(content, v); });
    layout->addWidget(b);
  }
  BottomSheetOptions options;
  options.accessibleName = strings->editScopeTitle();
  const QVariant picked = co_await BottomSheet::show(context, content, options);
  if (!picked.isValid()) co_return std::nullopt;
  co_return picked.toInt() == 1 ? RepeatEditMode::template_ : RepeatEditMode::thisInstance;
}

QCoro::Task<> showTaskEditSheet(QWidget* context, Registry& registry, std::optional<Task> existing,
                                std::optional<QString> parentId) {
  // Held as a QPointer so that after each await the coroutine can tell whether the context widget
  // was destroyed meanwhile.
  QPointer<QWidget> ctx = context;
  if (!ctx) co_return;
  std::optional<RepeatEditMode> mode;
  if (existing) {
    // The row handed in may be a frame behind a save that has just landed (the list redraws from the
    // stream); editing it would write the older values back. The store is read after every write
    // already queued, so it holds the row as it is now.
    auto read = registry.taskRepoProvider().getById(existing->id);
    const std::optional<Task> current = co_await std::move(read);
    if (!ctx) co_return;
    if (current && current->deletedAt) co_return;  // deleted meanwhile: nothing left to edit
    // If the row can no longer be read, the one handed in is kept.
    if (current) existing = current;
  }
  std::optional<Task> target = existing;
  // Only an existing repeating task opened without a parentId argument gets the scope question.
  // Dismissing the question cancels the edit.
  if (existing && !parentId && repeat::isRepeating(existing->repeatType)) {
    auto choice = showRepeatEditChoice(context, registry.stringsProvider());
    mode = co_await std::move(choice);
    if (!mode || !ctx) co_return;
    if (*mode == RepeatEditMode::template_) {
      auto read = registry.taskRepoProvider().getById(seriesIdOf(*existing));
      const std::optional<Task> tpl = co_await std::move(read);
      if (!ctx) co_return;
      // Without its template the series cannot be edited as one: edit the occurrence alone.
      if (tpl && !tpl->deletedAt) {
        target = tpl;
      } else {
        mode = RepeatEditMode::thisInstance;
      }
    }
  }
  // mode can be thisInstance here even after the series was chosen, when the template was missing
  // or deleted.
  auto* editor = new TaskEditSheet(registry, target, parentId, mode);
  BottomSheetOptions options;
  // The sheet's accessible name is the header text, found by the object name that build() gives
  // the heading.
  options.accessibleName = editor->findChild<QLabel*>(QStringLiteral("editorHeader"))->text();
  co_await BottomSheet::show(ctx, editor, options);
}

// An empty parentId counts as none. isSubtask_ holds for a new child or for an existing row with a
// parent. It selects the plain title field and is passed on to the schedule picker.
TaskEditSheet::TaskEditSheet(Registry& registry, std::optional<Task> existing, std::optional<QString> parentId,
                             std::optional<RepeatEditMode> mode, QWidget* parent)
    : QWidget(parent),
      registry_(registry),
      strings_(registry.stringsProvider()),
      existing_(std::move(existing)),
      parentId_(isSet(parentId) ? parentId : std::nullopt),
      mode_(mode) {
  setObjectName(QStringLiteral("taskEditSheet"));
  isSubtask_ = parentId_.has_value() || (existing_ && isSet(existing_->parentId));
  if (existing_) {
    estimate_ = existing_->estimatedPomodoros;
    schedule_.deadline = existing_->deadline;
    schedule_.dateOnly = existing_->deadlineIsDateOnly;
    schedule_.reminder = existing_->reminderAt;
    schedule_.repeatType = existing_->repeatType;
    schedule_.repeatConfig = RepeatConfig::fromJsonString(existing_->repeatConfig);
    schedule_.repeatEndDate = existing_->repeatEndDate;
    schedule_.repeatCount = existing_->repeatCount;
  }
  // build must run before the refresh calls, because they write into the widgets it creates.
  build();
  refreshEstimate();
  refreshSchedule();
}

void TaskEditSheet::build() {
  const AppLocalizations& s = *strings_;
  const QColor ink = palette().color(QPalette::WindowText);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 4, 20, 16);
  root->setSpacing(12);

  auto* header = new QHBoxLayout;
  auto* heading = new QLabel(existing_ ? s.editPotato() : (parentId_ ? s.plantSubPotato() : s.plantPotato()), this);
  heading->setObjectName(QStringLiteral("editorHeader"));
  heading->setFont(appFont(TextStyle::TitleLarge));
  header->addWidget(heading, 1);
  if (existing_) {
    auto* del = new QToolButton(this);
    del->setObjectName(QStringLiteral("editorDelete"));
    del->setIcon(taskIcon(TaskIcon::Delete, ink));
    del->setToolTip(s.delete_());
    del->setAccessibleName(s.delete_());
    del->setAutoRaise(true);
    // The click only starts remove(), which asks for confirmation itself.
    connect(del, &QToolButton::clicked, this, [this] { detach(remove(), QStringLiteral("delete task")); });
    header->addWidget(del);
  }
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("editorClose"));
  close->setIcon(taskIcon(TaskIcon::Close, ink));
  close->setToolTip(s.cancel());
  close->setAccessibleName(s.cancel());
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] {
    // Cancel writes nothing. It clears focus and finishes with an empty QVariant, where a
    // successful save passes true.
    if (QWidget* f = focusWidget()) f->clearFocus();
    BottomSheet::finish(this, QVariant());
  });
  header->addWidget(close);
  root->addLayout(header);

  const QString startTitle = existing_ ? task_edit::initialTitle(*existing_) : QString();
  // A subtask gets a plain line edit, and Return saves. A top-level task gets the tag autocomplete
  // field, and its submitted signal saves.
  if (isSubtask_) {
    title_ = new QLineEdit(this);
    title_->setText(startTitle);
    title_->setCursorPosition(0);
    connect(title_, &QLineEdit::returnPressed, this, [this] { detach(save(), QStringLiteral("save task")); });
  } else {
    Registry* registry = &registry_;
    // The lambda keeps a pointer to the registry and asks it for the known tags each time it runs,
    // not once at build time.
    auto* field = new TagAutocompleteField([registry] { return registry->knownTagsProvider(); }, this);
    field->setStartText(startTitle, true);
    connect(field, &TagAutocompleteField::submitted, this, [this] { detach(save(), QStringLiteral("save task")); });
    title_ = field;
  }
  title_->setObjectName(QStringLiteral("editorTitle"));
  title_->setPlaceholderText(s.potatoNameHint());
  title_->setAccessibleName(s.potatoNameHint());
  // Focusing the sheet puts the cursor in the title.
  setFocusProxy(title_);
  root->addWidget(title_);

  notes_ = new QPlainTextEdit(this);
  notes_->setObjectName(QStringLiteral("editorNotes"));
  notes_->setPlaceholderText(s.notesOptional());
  notes_->setAccessibleName(s.notesOptional());
  // Tab moves focus instead of typing a tab character.
  notes_->setTabChangesFocus(true);
  if (existing_ && existing_->notes) notes_->setPlainText(*existing_->notes);
  notes_->installEventFilter(this);
  const auto fitNotes = [this] {
    // Two to twelve visible lines, growing with the text.
    const int line = notes_->fontMetrics().lineSpacing();
    // Each block counts its laid-out lines, at least one. An empty document still has one block,
    // so it shows the two-line minimum. Three lines of text give 3 × lineSpacing + 18 pixels.
    int lines = 0;
    for (QTextBlock b = notes_->document()->begin(); b.isValid(); b = b.next())
      lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    const int visible = std::clamp(lines, 2, 12);
    notes_->setFixedHeight(visible * line + 18);
  };
  // The height is re-fitted on every edit, wrapped lines included.
  connect(notes_->document(), &QTextDocument::contentsChanged, this, fitNotes);
  fitNotes();
  root->addWidget(notes_);

  auto* estimateRow = new QHBoxLayout;
  estimateRow->addWidget(rowLabel(s.estimatedPomodoros(), this), 1);
  minus_ = new QPushButton(QStringLiteral("−"), this);
  minus_->setObjectName(QStringLiteral("estimateMinus"));
  minus_->setAccessibleName(QStringLiteral("−"));
  plus_ = new QPushButton(QStringLiteral("+"), this);
  plus_->setObjectName(QStringLiteral("estimatePlus"));
  plus_->setAccessibleName(QStringLiteral("+"));
  for (auto* b : {minus_, plus_}) {
    b->setProperty("variant", QStringLiteral("outlined"));
    b->setFixedSize(32, 32);
    b->setStyleSheet(QStringLiteral("padding: 0;"));
  }
  estimateValue_ = new QLabel(this);
  estimateValue_->setObjectName(QStringLiteral("estimateValue"));
  estimateValue_->setMinimumWidth(24);
  estimateValue_->setAlignment(Qt::AlignCenter);
  estimateTomato_ = new TomatoIcon(18, this);
  estimateTomato_->setObjectName(QStringLiteral("estimateTomato"));
  // Lowering from 1 clears the estimate instead of reaching 0. The button is disabled while no
  // estimate is set.
  connect(minus_, &QPushButton::clicked, this, [this] {
    if (!estimate_) return;
    estimate_ = *estimate_ <= 1 ? std::nullopt : std::optional<qint64>(*estimate_ - 1);
    refreshEstimate();
  });
  // Raising from unset starts at 1.
  connect(plus_, &QPushButton::clicked, this, [this] {
    estimate_ = estimate_ ? *estimate_ + 1 : 1;
    refreshEstimate();
  });
  estimateRow->addWidget(minus_);
  estimateRow->addWidget(estimateValue_);
  estimateRow->addWidget(estimateTomato_);
  estimateRow->addWidget(plus_);
  root->addLayout(estimateRow);

  // A row rather than a button: a button ignores its layout's height, and a long summary wraps.
  scheduleRow_ = new QFrame(this);
  scheduleRow_->setObjectName(QStringLiteral("scheduleRow"));
  scheduleRow_->setFocusPolicy(Qt::StrongFocus);
  scheduleRow_->setCursor(Qt::PointingHandCursor);
  scheduleRow_->setAccessibleName(s.scheduleLabel());
  scheduleRow_->setMinimumHeight(36);
  // Clicks and keys on the row are handled in eventFilter, which opens the schedule picker.
  scheduleRow_->installEventFilter(this);
  QFrame* scheduleRow = scheduleRow_;
  auto* scheduleLayout = new QHBoxLayout(scheduleRow);
  scheduleLayout->setContentsMargins(0, 0, 0, 0);
  scheduleLayout->addWidget(iconLabel(TaskIcon::Event, this));
  scheduleLayout->addWidget(rowLabel(s.scheduleLabel(), scheduleRow));
  scheduleLayout->addSpacing(8);
  scheduleSummary_ = new QLabel(scheduleRow);
  scheduleSummary_->setObjectName(QStringLiteral("scheduleSummary"));
  scheduleSummary_->setWordWrap(true);
  scheduleSummary_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  scheduleLayout->addWidget(scheduleSummary_, 1);
  scheduleClear_ = new QToolButton(scheduleRow);
  scheduleClear_->setObjectName(QStringLiteral("scheduleClear"));
  scheduleClear_->setIcon(taskIcon(TaskIcon::Close, palette().color(QPalette::Highlight)));
  scheduleClear_->setIconSize(QSize(16, 16));
  scheduleClear_->setAutoRaise(true);
  scheduleClear_->setAccessibleName(s.notSet());
  // Clearing removes the deadline and repetition but keeps any reminder.
  connect(scheduleClear_, &QToolButton::clicked, this, [this] { clearSchedule(); });
  scheduleLayout->addWidget(scheduleClear_);
  root->addWidget(scheduleRow);

  auto* reminderRow = new QHBoxLayout;
  reminderRow->addWidget(iconLabel(TaskIcon::Bell, this));
  reminderRow->addWidget(rowLabel(s.reminderTime(), this));
  reminderRow->addStretch(1);
  // reminderHost_ holds only the controls of the current reminder form; rebuildReminder empties
  // and refills it.
  reminderHost_ = new QWidget(this);
  reminderHost_->setObjectName(QStringLiteral("reminderControl"));
  reminderLayout_ = new QHBoxLayout(reminderHost_);
  reminderLayout_->setContentsMargins(0, 0, 0, 0);
  reminderLayout_->setSpacing(6);
  root->addLayout(reminderRow);
  // The drop-downs get a line of their own: beside the label they would be cut at 360 px.
  auto* reminderControls = new QHBoxLayout;
  reminderControls->setContentsMargins(kReminderIndent, 0, 0, 0);
  reminderControls->addStretch(1);
  reminderControls->addWidget(reminderHost_);
  root->addLayout(reminderControls);

  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("editorError"));
  error_->setWordWrap(true);
  error_->setProperty("role", QStringLiteral("error"));  // the theme's error colour, in both themes
  error_->hide();
  root->addWidget(error_);

  save_ = new QPushButton(existing_ ? s.save() : s.taskEditorAdd(), this);
  save_->setObjectName(QStringLiteral("editorSave"));
  save_->setProperty("variant", QStringLiteral("filled"));
  save_->setMinimumHeight(44);
  connect(save_, &QPushButton::clicked, this, [this] { detach(save(), QStringLiteral("save task")); });
  root->addWidget(save_);
}

// setPrimary(false) resets the colour, and "muted" is then set again from whether an estimate
// exists. The tomato is shown only beside a number.
void TaskEditSheet::refreshEstimate() {
  minus_->setEnabled(estimate_.has_value());
  estimateValue_->setText(estimate_ ? QString::number(*estimate_) : strings_->notSet());
  setPrimary(estimateValue_, false);
  estimateValue_->setProperty("muted", !estimate_.has_value());
  repolish(estimateValue_);
  estimateTomato_->setVisible(estimate_.has_value());
}

void TaskEditSheet::refreshSchedule() {
  // The summary's clock format follows the current locale name.
  const auto summary = task_edit::scheduleSummary(schedule_, *strings_, timeOfDayFormatFor(strings_->localeName()));
  scheduleSummary_->setText(summary.value_or(strings_->notSet()));
  setPrimary(scheduleSummary_, summary.has_value());
  // The clear button shows for a deadline or for a repeat type alone, the two things clearSchedule
  // removes.
  scheduleClear_->setVisible(schedule_.deadline.has_value() || repeat::isRepeating(schedule_.repeatType));
  // The reminder controls depend on the schedule, so they are rebuilt after every schedule change.
  rebuildReminder();
}

// The reminder is left as it was. With no deadline, reminderView gives the NoDeadline form, which
// still lists the reminder.
void TaskEditSheet::clearSchedule() {
  schedule_.deadline.reset();
  schedule_.dateOnly = false;
  schedule_.repeatType.reset();
  schedule_.repeatConfig.reset();
  schedule_.repeatEndDate.reset();
  schedule_.repeatCount.reset();
  refreshSchedule();
}

// With no picked deadline the earlier reminder stays. With a deadline, it is replaced by the
// preset from the settings, which can be none, so picking a deadline discards a hand-set reminder.
void TaskEditSheet::applySchedulePick(const task_edit::Schedule& picked) {
  const std::optional<QDateTime> reminder = schedule_.reminder;
  schedule_ = picked;
  schedule_.reminder = reminder;
  if (schedule_.deadline) {
    schedule_.reminder = task_edit::presetReminder(schedule_, registry_.settingsProvider().currentOrDefaults());
  }
  refreshSchedule();
}

QCoro::Task<> TaskEditSheet::pickSchedule() {
  auto alive = mounted(this);
  schedule::ScheduleInput in;
  in.deadline = schedule_.deadline;
  in.deadlineIsDateOnly = schedule_.dateOnly;
  in.repeatType = schedule_.repeatType;
  in.repeatConfig = schedule_.repeatConfig;
  in.repeatEndDate = schedule_.repeatEndDate;
  in.repeatCount = schedule_.repeatCount;
  in.isSubtask = isSubtask_;
  // Today comes from the registry's clock, in local time.
  const QDate today = registry_.clock().now().toLocalTime().date();
  auto sheet = ScheduleSheet::show(window(), in, strings_, today);
  const std::optional<schedule::ScheduleResult> result = co_await std::move(sheet);
  // Nothing changes if the sheet was destroyed while the picker was open, or if the picker was
  // dismissed.
  if (!alive || !result) co_return;
  task_edit::Schedule picked;
  picked.deadline = result->deadline;
  picked.dateOnly = result->deadlineIsDateOnly;
  picked.repeatType = result->repeatType;
  picked.repeatConfig = result->repeatConfig;
  picked.repeatEndDate = result->repeatEndDate;
  picked.repeatCount = result->repeatCount;
  applySchedulePick(picked);
}

namespace {

// Both string tables: a drop-down is as wide as its longest entry in either language, so no entry is
// cut and the width does not jump when the language changes.
std::array<std::shared_ptr<const AppLocalizations>, 2> bothLanguages() {
  return {appStringsFor(QStringLiteral("en")), appStringsFor(QStringLiteral("zh"))};
}

// Picks the longest text by pixel width in the combo's own font, keeping the first on a tie. The
// style then turns that text size into a full combo width, which becomes the minimum width.
void fitToLongest(QComboBox* c, const QStringList& texts) {
  c->ensurePolished();
  const QFontMetrics fm(c->font());
  QString longest;
  for (const QString& t : texts)
    if (fm.horizontalAdvance(t) > fm.horizontalAdvance(longest)) longest = t;
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  // Measured as a non-editable combo, which is the form every reminder drop-down has.
  opt.editable = false;
  opt.currentText = longest;
  const QSize content(fm.horizontalAdvance(longest), fm.height());
  c->setMinimumWidth(c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, c).width());
}

}  // namespace

void TaskEditSheet::fitReminderRow() {
  // Side by side when the drop-downs fit the line, one above the other when they do not.
  int needed = 0;
  int count = 0;
  // Hidden children are skipped; they are the old controls that rebuildReminder has hidden and
  // queued for deletion.
  for (QWidget* w : reminderHost_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isHidden()) continue;
    // Each control counts as the larger of its minimum width and its size hint.
    needed += std::max(w->minimumWidth(), w->sizeHint().width());
    ++count;
  }
  needed += std::max(0, count - 1) * reminderLayout_->spacing();
  const QMargins m = layout()->contentsMargins();
  // Example: a 360-pixel sheet with 20-pixel side margins leaves 360 − 40 − 28 = 292. Two
  // drop-downs of 140 and 120 plus 6 of spacing need 266, so they sit side by side.
  const int room = width() - m.left() - m.right() - kReminderIndent;
  // A zero width means the sheet is not laid out yet, so the row stays side by side until a resize
  // measures it.
  const auto direction = needed <= room || width() == 0 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (reminderLayout_->direction() != direction) reminderLayout_->setDirection(direction);
}

void TaskEditSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Re-checks the reminder layout on every resize.
  fitReminderRow();
}

void TaskEditSheet::rebuildReminder() {
  // The old controls may be the sender of the change that got here: let them go from the event loop.
  for (QWidget* w : reminderHost_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Hidden at once so that the layout and fitReminderRow drop them now. The object name is
    // cleared so that lookups by name find only the new controls.
    w->hide();
    w->setObjectName(QString());
    w->deleteLater();
  }
  const AppLocalizations& s = *strings_;
  const TimeOfDayFormat clock = timeOfDayFormatFor(s.localeName());
  const task_edit::ReminderView view = task_edit::reminderView(schedule_);
  // Takes the string table as a parameter, so the same wording can be produced in both languages
  // for width fitting.
  const auto daysText = [](const AppLocalizations& s, int v) {
    switch (v) {
      case task_edit::kNoReminder:
        return s.noReminder();
      case task_edit::kCustomReminder:
        return s.reminderDaysCustom();
      case 0:
        return s.reminderDaysSameDay();
      case 1:
        return s.reminderDaysOneDay();
      case 7:
        return s.reminderDaysOneWeek();
      default:
        return s.reminderDaysNBefore(v);
    }
  };
  // Every drop-down gets a name for lookups and the reminder label as its accessible name.
  const auto combo = [this](const QString& name) {
    auto* c = new QComboBox(reminderHost_);
    c->setObjectName(name);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    c->setAccessibleName(strings_->reminderTime());
    reminderLayout_->addWidget(c);
    return c;
  };
  using task_edit::ReminderForm;
  switch (view.form) {
    case ReminderForm::NoDeadline: {
      auto* c = combo(QStringLiteral("reminderNoDeadline"));
      c->addItem(s.noReminder(), task_edit::kNoReminder);
      // The existing reminder is listed with data 0. Activating it matches neither branch below,
      // so it changes nothing.
      if (schedule_.reminder) c->addItem(clock.dateAndTime(*schedule_.reminder, QStringLiteral("MM/dd")), 0);
      c->addItem(s.reminderDaysCustom(), task_edit::kCustomReminder);
      // Index 1 is the reminder entry when there is one.
      c->setCurrentIndex(schedule_.reminder ? 1 : 0);
      connect(c, &QComboBox::activated, this, [this, c](int index) {
        const int v = c->itemData(index).toInt();
        if (v == task_edit::kNoReminder) {
          schedule_.reminder.reset();
          rebuildReminder();
        } else if (v == task_edit::kCustomReminder) {
          detach(pickReminderCustom(), QStringLiteral("reminder"));
        }
      });
      break;
    }
    case ReminderForm::DateOnlyEmpty:
    case ReminderForm::DateOnlyRows:
    case ReminderForm::TimedEmpty:
    case ReminderForm::TimedRows: {
      auto* days = combo(QStringLiteral("reminderDays"));
      QStringList dayTexts;
      // Each entry is also collected in English and Chinese, so fitToLongest sizes the box for
      // both.
      for (int v : task_edit::dayChoices(view.days)) {
        days->addItem(daysText(s, v), v);
        for (const auto& lang : bothLanguages()) dayTexts << daysText(*lang, v);
      }
      fitToLongest(days, dayTexts);
      // In the empty forms view.days is kNoReminder, which selects the no-reminder entry.
      days->setCurrentIndex(days->findData(view.days));
      connect(days, &QComboBox::activated, this,
              [this, days](int index) { onDaysChosen(days->itemData(index).toInt()); });
      const bool dateOnly = view.form == ReminderForm::DateOnlyEmpty || view.form == ReminderForm::DateOnlyRows;
      auto* second = combo(dateOnly ? QStringLiteral("reminderHour") : QStringLiteral("reminderLead"));
      // With no reminder yet, the second drop-down stays empty and disabled, showing a hint, until
      // a day choice creates a reminder.
      if (view.form == ReminderForm::DateOnlyEmpty || view.form == ReminderForm::TimedEmpty) {
        second->setPlaceholderText(dateOnly ? s.reminderAtHint() : s.reminderLeadHint());
        second->setCurrentIndex(-1);
        second->setEnabled(false);
        break;
      }
      if (dateOnly) {
        QStringList hourTexts;
        for (int h : task_edit::hourChoices(view.hour)) {
          second->addItem(clock.hour(h), h);
          for (const auto& lang : bothLanguages()) hourTexts << timeOfDayFormatFor(lang->localeName()).hour(h);
        }
        fitToLongest(second, hourTexts);
        second->setCurrentIndex(second->findData(view.hour));
        connect(second, &QComboBox::activated, this, [this, second](int index) {
          // Only reached in DateOnlyRows, where a reminder exists. The new hour keeps the
          // reminder's local date.
          const QDateTime r = schedule_.reminder->toLocalTime();
          schedule_.reminder = QDateTime(r.date(), QTime(second->itemData(index).toInt(), 0), Qt::LocalTime);
          rebuildReminder();
        });
      } else {
        // Five labels in the same order as the five leadChoices values: 0, 15, 30, 60 and 120
        // minutes.
        const QString leads[] = {s.reminderMinutes0(), s.reminderMinutes15(), s.reminderMinutes30(),
                                 s.reminderMinutes60(), s.reminderMinutes120()};
        for (int i = 0; i < task_edit::leadChoices().size(); ++i)
          second->addItem(leads[i], task_edit::leadChoices()[i]);
        QStringList leadTexts;
        for (const auto& lang : bothLanguages())
          leadTexts << lang->reminderMinutes0() << lang->reminderMinutes15() << lang->reminderMinutes30()
                    << lang->reminderMinutes60() << lang->reminderMinutes120();
        fitToLongest(second, leadTexts);
        second->setCurrentIndex(second->findData(view.minutes));
        // The day count is copied from this view, so changing the lead keeps the chosen day.
        const int d = view.days;
        connect(second, &QComboBox::activated, this, [this, second, d](int index) {
          schedule_.reminder = task_edit::timedReminder(*schedule_.deadline, d, second->itemData(index).toInt());
          rebuildReminder();
        });
      }
      break;
    }
    case ReminderForm::Custom: {
      // The custom form shows the reminder itself as a button that reopens the date and time
      // pickers, next to a button that clears it.
      auto* text = new QPushButton(clock.dateAndTime(*schedule_.reminder, QStringLiteral("MM/dd")), reminderHost_);
      text->setObjectName(QStringLiteral("reminderCustom"));
      text->setProperty("variant", QStringLiteral("text"));
      connect(text, &QPushButton::clicked, this, [this] { detach(pickReminderCustom(), QStringLiteral("reminder")); });
      reminderLayout_->addWidget(text);
      auto* clear = new QToolButton(reminderHost_);
      clear->setObjectName(QStringLiteral("reminderClear"));
      clear->setIcon(taskIcon(TaskIcon::Close, palette().color(QPalette::Highlight)));
      clear->setIconSize(QSize(16, 16));
      clear->setAutoRaise(true);
      clear->setAccessibleName(s.noReminder());
      connect(clear, &QToolButton::clicked, this, [this] {
        schedule_.reminder.reset();
        rebuildReminder();
      });
      reminderLayout_->addWidget(clear);
      break;
    }
  }
  // Re-fits after the new controls are added; the hidden old ones are not counted.
  fitReminderRow();
}

// Custom opens the pickers and no-reminder clears the reminder. A day count keeps the current hour
// or lead when the reminder already fits the rows, and otherwise uses 9:00 or 30 minutes. For
// example, a date-only deadline with no reminder and 1 chosen gives 9:00 local on the day before
// the deadline's date.
void TaskEditSheet::onDaysChosen(int value) {
  if (value == task_edit::kCustomReminder) {
    detach(pickReminderCustom(), QStringLiteral("reminder"));
    return;
  }
  if (value == task_edit::kNoReminder) {
    schedule_.reminder.reset();
  } else if (schedule_.deadline) {
    const task_edit::ReminderView view = task_edit::reminderView(schedule_);
    if (schedule_.dateOnly) {
      const int hour = view.form == task_edit::ReminderForm::DateOnlyRows ? view.hour : 9;
      schedule_.reminder = task_edit::dateOnlyReminder(*schedule_.deadline, value, hour);
    } else {
      const int minutes = view.form == task_edit::ReminderForm::TimedRows ? view.minutes : 30;
      schedule_.reminder = task_edit::timedReminder(*schedule_.deadline, value, minutes);
    }
  }
  rebuildReminder();
}

QCoro::Task<> TaskEditSheet::pickReminderCustom() {
  auto alive = mounted(this);
  const QDateTime now = registry_.clock().now().toLocalTime();
  const QDate today = now.date();
  const QDate start = schedule_.reminder ? schedule_.reminder->toLocalTime().date() : today;
  // Offers dates from yesterday up to the schedule picker's last selectable date, starting at the
  // reminder's date or today.
  auto dateStep = pickDate(this, start, today.addDays(-1), schedule::lastSelectableDate(today), strings_);
  const std::optional<QDate> date = co_await std::move(dateStep);
  if (!alive) co_return;
  if (!date) {
    rebuildReminder();  // the drop-down goes back to what it showed
    co_return;
  }
  const QTime startTime = schedule_.reminder ? schedule_.reminder->toLocalTime().time() : now.time();
  auto timeStep = pickTime(this, startTime, strings_);
  const std::optional<QTime> time = co_await std::move(timeStep);
  if (!alive) co_return;
  // Cancelling the time keeps the old reminder. The rebuild still runs, so the drop-down leaves
  // the custom entry.
  if (time) schedule_.reminder = QDateTime(*date, *time, Qt::LocalTime);
  rebuildReminder();
}

QString TaskEditSheet::titleText() const {
  return title_->text();
}

void TaskEditSheet::showError(const QString& text) {
  error_->setText(text);
  error_->show();
}

// busy_ ignores a second save while one is in flight, whatever triggered it. An empty or all-space
// title does nothing and shows no error.
QCoro::Task<> TaskEditSheet::save() {
  if (busy_) co_return;
  const QString title = titleText().trimmed();
  if (title.isEmpty()) co_return;
  const QString notesText = notes_->toPlainText().trimmed();
  // Notes that trim to nothing are stored as no notes.
  const std::optional<QString> notes = notesText.isEmpty() ? std::nullopt : std::optional<QString>(notesText);
  busy_ = true;
  save_->setEnabled(false);
  auto alive = mounted(this);
  TaskRepository& repo = registry_.taskRepoProvider();
  QString failure;
  try {
    if (!existing_) {
      NewTaskOptions o;
      o.notes = notes;
      o.estimatedPomodoros = estimate_;
      o.parentId = parentId_;
      o.deadline = schedule_.deadline;
      // The date-only flag is written only together with a deadline.
      o.deadlineIsDateOnly = schedule_.deadline && schedule_.dateOnly;
      o.reminderAt = schedule_.reminder;
      o.repeatType = schedule_.repeatType;
      o.repeatConfig = schedule_.repeatConfig;
      o.repeatEndDate = schedule_.repeatEndDate;
      o.repeatCount = schedule_.repeatCount;
      auto op = repo.create(title, o);
      co_await std::move(op);
    } else {
      const TaskPatch row = task_edit::editPatch(*existing_, title, notes, estimate_, schedule_);
      if (mode_ == RepeatEditMode::template_) {
        // The template and the series' open occurrences from its own date on take the edit in one
        // write, each occurrence with its own date's deadline and reminder.
        const std::optional<QDateTime> from =
            existing_->repeatInstanceDate ? existing_->repeatInstanceDate : existing_->deadline;
        // The arguments are the edited row with the full patch, the series id with seriesPatch for
        // the occurrences, and `from`, which is the occurrence's own date or else the row's
        // deadline.
        auto op = repo.updateSeries(existing_->id, row, seriesIdOf(*existing_), task_edit::seriesPatch(row), from);
        co_await std::move(op);
      } else {
        auto op = repo.update(existing_->id, row);
        co_await std::move(op);
      }
    }
  } catch (const std::exception& e) {
    // Any std::exception from the store becomes localised text, and a non-empty failure is what
    // marks the save as failed.
    failure = storeErrorText(e, *strings_);
  }
  // If the sheet was destroyed during the write, no widget is touched.
  if (!alive) co_return;
  busy_ = false;
  save_->setEnabled(true);
  if (!failure.isEmpty()) {
    // The sheet stays open with everything typed, and says why.
    showError(failure);
    co_return;
  }
  // On success the sheet emits saved() and finishes with true.
  if (QWidget* f = focusWidget()) f->clearFocus();
  Q_EMIT saved();
  BottomSheet::finish(this, true);
}

QCoro::Task<> TaskEditSheet::remove() {
  // Deleting needs an existing task and no write in flight.
  if (!existing_ || busy_) co_return;
  auto alive = mounted(this);
  const AppLocalizations& s = *strings_;
  ChoiceDialogSpec spec;
  spec.title = s.deleteTaskTitle();
  spec.text = s.deleteTaskText();
  spec.no = {s.cancel(), DialogButtonLook::Filled, {}};
  spec.yes = {s.delete_(), DialogButtonLook::Danger, {}};
  auto ask = confirmDialog(this, spec);
  const bool sure = co_await std::move(ask);
  if (!alive || !sure) co_return;
  busy_ = true;
  TaskRepository& repo = registry_.taskRepoProvider();
  QString failure;
  try {
    // In series mode the whole series is deleted by its id; otherwise only this row is.
    if (mode_ == RepeatEditMode::template_) {
      auto op = repo.deleteRepeatSeries(seriesIdOf(*existing_));
      co_await std::move(op);
    } else {
      auto op = repo.deleteTask(existing_->id);
      co_await std::move(op);
    }
  } catch (const std::exception& e) {
    failure = storeErrorText(e, *strings_);
  }
  if (!alive) co_return;
  busy_ = false;
  if (!failure.isEmpty()) {
    showError(failure);
    co_return;
  }
  // Unlike save, no saved() signal is emitted here.
  BottomSheet::finish(this, true);
}

bool TaskEditSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scheduleRow_) {
    // A click counts only on release of the left button inside the row, so a press dragged off the
    // row does nothing.
    const bool click = event->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                       scheduleRow_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    // Space, Return and Enter open the picker while the row has focus, which its StrongFocus
    // policy allows.
    const bool key = event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                                                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if (click || key) {
      detach(pickSchedule(), QStringLiteral("schedule"));
      return true;
    }
  }
  if (watched == notes_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Return saves from the notes, while a plain Return still goes to the editor as a line
    // break.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
      detach(save(), QStringLiteral("save task"));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TaskEditSheet::mousePressEvent(QMouseEvent* event) {
  // A tap outside the fields ends editing.
  if (QWidget* f = focusWidget()) f->clearFocus();
  QWidget::mousePressEvent(event);
}

}  // namespace qm
