/*
 * Widget front end of the schedule rules. The constructor makes state_ with
 * schedule::initialState, build creates every control once and wires each to change state_, and
 * refresh writes the whole state back into the widgets after each change. show hosts the sheet in
 * a BottomSheet and awaits it. Close and Cancel finish with an empty QVariant, which show reports
 * as nullopt, while confirm finishes with a ScheduleResult. The time and end date come from
 * pickers awaited as coroutines, each guarded in case the sheet is destroyed meanwhile.
 */
#include "features/tasks/schedule_sheet.h"

#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/mounted.h"
#include "features/tasks/picker_sheets.h"
#include "features/tasks/task_icons.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_extras.h"
#include "l10n/time_of_day.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// Checkable, so a click toggles the button on its own; refresh then resets its checked state from
// state_.
QPushButton* chip(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setProperty("variant", QStringLiteral("chip"));
  b->setCheckable(true);
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setProperty("divider", true);
  return line;
}

}  // namespace

ScheduleSheet::ScheduleSheet(const schedule::ScheduleInput& input, std::shared_ptr<const AppLocalizations> strings,
                             const QDate& today, QWidget* parent)
    : QWidget(parent),
      state_(schedule::initialState(input, today)),
      strings_(std::move(strings)),
      today_(today),
      zh_(strings_->localeName() == QLatin1String("zh")) {
  setObjectName(QStringLiteral("scheduleSheet"));
  // build must run first: refresh dereferences every widget pointer it creates.
  build();
  refresh();
}

QCoro::Task<std::optional<schedule::ScheduleResult>> ScheduleSheet::show(
    QWidget* window, schedule::ScheduleInput input, std::shared_ptr<const AppLocalizations> strings, QDate today) {
  auto* content = new ScheduleSheet(input, strings, today);
  BottomSheetOptions options;
  options.accessibleName = strings->scheduleLabel();
  const QVariant result = co_await BottomSheet::show(window, content, options);
  // Close and Cancel finish with an empty QVariant, which cannot convert, so nullopt means the
  // sheet was dismissed.
  if (!result.canConvert<schedule::ScheduleResult>()) co_return std::nullopt;
  co_return result.value<schedule::ScheduleResult>();
}

void ScheduleSheet::build() {
  const AppLocalizations& s = *strings_;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 8, 20, 16);
  root->setSpacing(10);

  auto* header = new QHBoxLayout;
  auto* title = new QLabel(s.scheduleLabel(), this);
  title->setObjectName(QStringLiteral("scheduleTitle"));
  QFont bold = appFont(TextStyle::TitleMedium);
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title);
  header->addStretch();
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("scheduleClose"));
  close->setIcon(taskIcon(TaskIcon::Close, palette().color(QPalette::WindowText)));
  close->setToolTip(s.cancel());
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] { BottomSheet::finish(this, QVariant()); });
  header->addWidget(close);
  root->addLayout(header);

  // Mode selector (a subtask has one-off deadlines only).
  auto* modes = new QWidget(this);
  modes->setObjectName(QStringLiteral("scheduleModes"));
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->setContentsMargins(0, 0, 0, 0);
  modeRow->setSpacing(0);
  oneOffMode_ = chip(s.scheduleModeOneOff(), QStringLiteral("scheduleModeOneOff"), modes);
  oneOffMode_->setIcon(taskIcon(TaskIcon::Event, palette().color(QPalette::WindowText)));
  repeatMode_ = chip(s.scheduleModeRepeat(), QStringLiteral("scheduleModeRepeat"), modes);
  repeatMode_->setIcon(taskIcon(TaskIcon::Repeat, palette().color(QPalette::WindowText)));
  modeRow->addWidget(oneOffMode_, 1);
  modeRow->addWidget(repeatMode_, 1);
  connect(oneOffMode_, &QPushButton::clicked, this, [this] {
    state_.mode = schedule::Mode::oneOff;
    refresh();
  });
  connect(repeatMode_, &QPushButton::clicked, this, [this] {
    state_.mode = schedule::Mode::repeat;
    refresh();
  });
  // Hidden for subtasks; refresh also treats a subtask as one-off whatever state_.mode says.
  modes->setVisible(!state_.isSubtask);
  root->addWidget(modes);

  // One-off: the month calendar on a tinted card.
  oneOffBody_ = new QFrame(this);
  oneOffBody_->setObjectName(QStringLiteral("scheduleCalendarCard"));
  oneOffBody_->setProperty("card", true);
  auto* calLayout = new QVBoxLayout(oneOffBody_);
  calLayout->setContentsMargins(6, 6, 6, 6);
  calendar_ = makeCalendar(zh_, oneOffBody_);
  calendar_->setObjectName(QStringLiteral("scheduleCalendar"));
  // The range starts at firstSelectable, so a task due last week still opens on its own date.
  calendar_->setDateRange(state_.firstSelectable, schedule::lastSelectableDate(today_));
  calendar_->setSelectedDate(state_.oneOffDate);
  // Both signals write the date: clicked for a tap, and selectionChanged for changes such as
  // keyboard moves.
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) { state_.oneOffDate = d; });
  connect(calendar_, &QCalendarWidget::selectionChanged, this,
          [this] { state_.oneOffDate = calendar_->selectedDate(); });
  calLayout->addWidget(calendar_);
  root->addWidget(oneOffBody_);

  // Repeat: type chips, then weekday or month-day chips.
  repeatBody_ = new QWidget(this);
  auto* repeatLayout = new QVBoxLayout(repeatBody_);
  repeatLayout->setContentsMargins(0, 0, 0, 0);
  auto* typeRow = new QHBoxLayout;
  // Order matters: refresh maps chip index i to the same type list, so the two must match.
  const std::pair<const char*, QString> types[] = {{"daily", s.repeatDaily()},
                                                   {"weekly", s.repeatWeekly()},
                                                   {"monthly", s.repeatMonthly()},
                                                   {"yearly", s.repeatYearly()}};
  for (const auto& [type, label] : types) {
    const QString t = QString::fromLatin1(type);
    auto* c = chip(label, QStringLiteral("repeatChip_") + t, repeatBody_);
    // Tapping any type chip, the selected one included, empties the chosen days.
    connect(c, &QPushButton::clicked, this, [this, t] {
      schedule::chooseRepeatType(state_, t);
      refresh();
    });
    typeChips_ << c;
    typeRow->addWidget(c);
  }
  typeRow->addStretch();
  repeatLayout->addLayout(typeRow);

  const AppLocalizationsExtras extras(s);
  weekdayBox_ = new QWidget(repeatBody_);
  auto* weekLayout = new QVBoxLayout(weekdayBox_);
  weekLayout->setContentsMargins(0, 0, 0, 0);
  auto* weekHint = new QLabel(s.repeatPickWeekdays(), weekdayBox_);
  setTextStyle(weekHint, TextStyle::BodySmall);
  weekLayout->addWidget(weekHint);
  auto* weekGrid = new QGridLayout;
  weekGrid->setSpacing(6);
  // Days 1 to 7 go to toggleDay; four columns put day 5 at row 1, column 0.
  for (int d = 1; d <= 7; ++d) {
    auto* c = chip(extras.weekdayLabel(d), QStringLiteral("weekdayChip_%1").arg(d), weekdayBox_);
    connect(c, &QPushButton::clicked, this, [this, d] {
      schedule::toggleDay(state_, d);
      refresh();
    });
    weekdayChips_ << c;
    weekGrid->addWidget(c, (d - 1) / 4, (d - 1) % 4);
  }
  weekLayout->addLayout(weekGrid);
  repeatLayout->addWidget(weekdayBox_);

  monthDayBox_ = new QWidget(repeatBody_);
  auto* monthLayout = new QVBoxLayout(monthDayBox_);
  monthLayout->setContentsMargins(0, 0, 0, 0);
  auto* monthHint = new QLabel(s.repeatPickMonthDays(), monthDayBox_);
  setTextStyle(monthHint, TextStyle::BodySmall);
  monthLayout->addWidget(monthHint);
  auto* monthGrid = new QGridLayout;
  monthGrid->setSpacing(4);
  // Seven columns put day 31 at row 4, column 2. Month days share state_.days with weekdays, which
  // is why changing type clears it.
  for (int d = 1; d <= 31; ++d) {
    auto* c = chip(QString::number(d), QStringLiteral("monthDayChip_%1").arg(d), monthDayBox_);
    c->setMinimumWidth(34);
    connect(c, &QPushButton::clicked, this, [this, d] {
      schedule::toggleDay(state_, d);
      refresh();
    });
    monthDayChips_ << c;
    monthGrid->addWidget(c, (d - 1) / 7, (d - 1) % 7);
  }
  monthLayout->addLayout(monthGrid);
  repeatLayout->addWidget(monthDayBox_);
  root->addWidget(repeatBody_);

  // All day and the time of day.
  root->addWidget(divider(this));
  auto* allDayRow = new QHBoxLayout;
  auto* clock = new QLabel(this);
  clock->setPixmap(taskIcon(TaskIcon::Event, palette().color(QPalette::WindowText)).pixmap(18, 18));
  allDayRow->addWidget(clock);
  allDayRow->addWidget(new QLabel(s.scheduleAllDay(), this), 1);
  allDay_ = new QCheckBox(this);
  allDay_->setObjectName(QStringLiteral("scheduleAllDay"));
  allDay_->setProperty("variant", QStringLiteral("switch"));
  allDay_->setAccessibleName(s.scheduleAllDay());
  allDay_->setChecked(state_.allDay);
  connect(allDay_, &QCheckBox::toggled, this, [this](bool on) {
    state_.allDay = on;
    refresh();
  });
  allDayRow->addWidget(allDay_);
  root->addLayout(allDayRow);
  timeRow_ = new QWidget(this);
  auto* timeLayout = new QHBoxLayout(timeRow_);
  timeLayout->setContentsMargins(26, 0, 0, 0);
  timeLayout->addWidget(new QLabel(s.scheduleTimeOfDay(), timeRow_), 1);
  timeButton_ = new QPushButton(timeRow_);
  timeButton_->setObjectName(QStringLiteral("scheduleTimeButton"));
  timeButton_->setProperty("variant", QStringLiteral("text"));
  timeButton_->setIcon(taskIcon(TaskIcon::ChevronRight, palette().color(QPalette::WindowText)));
  // RightToLeft places the chevron after the time text.
  timeButton_->setLayoutDirection(Qt::RightToLeft);
  connect(timeButton_, &QPushButton::clicked, this, [this] { chooseTime(); });
  timeLayout->addWidget(timeButton_);
  root->addWidget(timeRow_);

  // How a series ends.
  endSection_ = new QWidget(this);
  auto* endLayout = new QVBoxLayout(endSection_);
  endLayout->setContentsMargins(0, 0, 0, 0);
  endLayout->addWidget(divider(endSection_));
  auto* endHeading = new QLabel(s.repeatEndsHeading(), endSection_);
  setTextStyle(endHeading, TextStyle::TitleSmall);
  endLayout->addWidget(endHeading);
  auto* group = new QButtonGroup(endSection_);
  endNever_ = new QRadioButton(s.repeatEndNever(), endSection_);
  endNever_->setObjectName(QStringLiteral("endNever"));
  endLayout->addWidget(endNever_);
  auto* countRow = new QHBoxLayout;
  endCount_ = new QRadioButton(s.repeatEndAfterCount(), endSection_);
  endCount_->setObjectName(QStringLiteral("endCount"));
  countRow->addWidget(endCount_);
  endCountField_ = new QLineEdit(endSection_);
  endCountField_->setObjectName(QStringLiteral("endCountField"));
  endCountField_->setFixedWidth(60);
  endCountField_->setAlignment(Qt::AlignCenter);
  endCountField_->setInputMethodHints(Qt::ImhDigitsOnly);
  // A count below 1 opens as an empty field instead of showing it.
  endCountField_->setText(state_.endCount >= 1 ? QString::number(state_.endCount) : QString());
  countRow->addWidget(endCountField_);
  countRow->addWidget(new QLabel(s.repeatEndTimesUnit(), endSection_));
  countRow->addStretch();
  endLayout->addLayout(countRow);
  auto* dateRow = new QHBoxLayout;
  endDate_ = new QRadioButton(s.repeatEndOnDate(), endSection_);
  endDate_->setObjectName(QStringLiteral("endDate"));
  dateRow->addWidget(endDate_);
  endDateButton_ = new QPushButton(endSection_);
  endDateButton_->setObjectName(QStringLiteral("endDateButton"));
  endDateButton_->setProperty("variant", QStringLiteral("text"));
  dateRow->addWidget(endDateButton_);
  dateRow->addStretch();
  endLayout->addLayout(dateRow);
  // Fixed text in two languages, chosen by zh_.
  endDateError_ = new QLabel(
      zh_ ? QStringLiteral("结束日期早于第一次的日期") : QStringLiteral("The end date is before the first date"),
      endSection_);
  endDateError_->setObjectName(QStringLiteral("endDateError"));
  endDateError_->setAccessibleName(endDateError_->text());
  endDateError_->setWordWrap(true);
  endDateError_->setProperty("role", QStringLiteral("error"));  // the theme's error colour
  endLayout->addWidget(endDateError_);
  group->addButton(endNever_);
  group->addButton(endCount_);
  group->addButton(endDate_);
  connect(endNever_, &QRadioButton::clicked, this, [this] {
    state_.endMode = schedule::EndMode::never;
    refresh();
  });
  connect(endCount_, &QRadioButton::clicked, this, [this] {
    state_.endMode = schedule::EndMode::count;
    refresh();
  });
  connect(endDate_, &QRadioButton::clicked, this, [this] {
    state_.endMode = schedule::EndMode::untilDate;
    refresh();
  });
  // Any typing selects the count row, even text setEndCountText does not accept.
  connect(endCountField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    schedule::setEndCountText(state_, text);
    state_.endMode = schedule::EndMode::count;
    refresh();
  });
  // Watched for focus-in, handled in eventFilter.
  endCountField_->installEventFilter(this);
  connect(endDateButton_, &QPushButton::clicked, this, [this] { chooseEndDate(); });
  root->addWidget(endSection_);

  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(s.scheduleCancel(), this);
  cancel->setObjectName(QStringLiteral("scheduleCancel"));
  cancel->setProperty("variant", QStringLiteral("outlined"));
  connect(cancel, &QPushButton::clicked, this, [this] { BottomSheet::finish(this, QVariant()); });
  confirm_ = new QPushButton(s.confirmCap(), this);
  confirm_->setObjectName(QStringLiteral("scheduleConfirm"));
  confirm_->setProperty("variant", QStringLiteral("filled"));
  connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
  buttons->addWidget(cancel, 1);
  buttons->addWidget(confirm_, 1);
  root->addLayout(buttons);
}

void ScheduleSheet::refresh() {
  // isSubtask is checked again, so a subtask never shows repeat controls.
  const bool repeat = state_.mode == schedule::Mode::repeat && !state_.isSubtask;
  oneOffMode_->setChecked(!repeat);
  repeatMode_->setChecked(repeat);
  oneOffBody_->setVisible(!repeat);
  repeatBody_->setVisible(repeat);
  const QStringList types{QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly"),
                          QStringLiteral("yearly")};
  // Reasserts each chip from state_, undoing the toggle a click on the selected chip would leave.
  for (int i = 0; i < typeChips_.size(); ++i) typeChips_[i]->setChecked(state_.repeatType == types[i]);
  weekdayBox_->setVisible(state_.repeatType == QLatin1String("weekly"));
  monthDayBox_->setVisible(state_.repeatType == QLatin1String("monthly"));
  // Both chip sets read the same days list; only the box for the current type is visible.
  for (int i = 0; i < weekdayChips_.size(); ++i) weekdayChips_[i]->setChecked(state_.days.contains(i + 1));
  for (int i = 0; i < monthDayChips_.size(); ++i) monthDayChips_[i]->setChecked(state_.days.contains(i + 1));
  // The checkbox is only set when it differs. Its toggled handler runs refresh again, and that
  // second pass then finds them equal and stops.
  if (allDay_->isChecked() != state_.allDay) allDay_->setChecked(state_.allDay);
  timeRow_->setVisible(!state_.allDay);
  timeButton_->setText(formatTimeOfDay(state_.time, strings_->localeName()));
  endSection_->setVisible(repeat);
  endNever_->setChecked(state_.endMode == schedule::EndMode::never);
  endCount_->setChecked(state_.endMode == schedule::EndMode::count);
  endDate_->setChecked(state_.endMode == schedule::EndMode::untilDate);
  endDateButton_->setText(state_.endDate.toString(QStringLiteral("yyyy-MM-dd")));
  // Shown only while an until-date rule ends before its first date; canConfirm disables Confirm
  // for the same case.
  endDateError_->setVisible(schedule::endsBeforeFirstDate(state_));
  confirm_->setEnabled(schedule::canConfirm(state_));
  for (auto* w : findChildren<QPushButton*>()) repolish(w);
  // Sections appear and disappear, so the sheet resizes to its contents.
  adjustSize();
}

QCoro::Task<> ScheduleSheet::chooseTime() {
  // The sheet can be destroyed while the picker is open; alive is checked before state_ is
  // touched.
  auto alive = mounted(this);
  const auto time = co_await pickTime(this, state_.time, strings_);
  if (!alive || !time) co_return;
  state_.time = *time;
  refresh();
}

QCoro::Task<> ScheduleSheet::chooseEndDate() {
  // Picking an end date selects the until-date row at once; a cancelled picker leaves that row
  // selected with the old date.
  state_.endMode = schedule::EndMode::untilDate;
  refresh();
  auto alive = mounted(this);
  // The end date picker starts its range at today, not at firstSelectable.
  const auto date = co_await pickDate(this, state_.endDate, today_, schedule::lastSelectableDate(today_), strings_);
  if (!alive || !date) co_return;
  state_.endDate = *date;
  refresh();
}

bool ScheduleSheet::eventFilter(QObject* watched, QEvent* event) {
  // Tapping the number field selects its row.
  if (watched == endCountField_ && event->type() == QEvent::FocusIn && state_.endMode != schedule::EndMode::count) {
    state_.endMode = schedule::EndMode::count;
    refresh();
  }
  return QWidget::eventFilter(watched, event);
}

void ScheduleSheet::confirm() {
  // Checks the same rule that enables the button, so an invalid state never finishes the sheet.
  if (!schedule::canConfirm(state_)) return;
  BottomSheet::finish(this, QVariant::fromValue(schedule::buildResult(state_)));
}

}  // namespace qm
