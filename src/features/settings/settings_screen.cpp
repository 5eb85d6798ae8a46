/*
 * Implements the settings page. It builds every group once, then refresh() copies the stored
 * settings into the controls and patch() sends each user change back through the settings
 * notifier. The notifier's changed signal, locale changes and theme signals redraw the page, so
 * the controls hold the only copy of the settings. A stacked widget switches between the loading,
 * error and content pages. The dialog steps (custom days, messages, export, backup) run as
 * coroutines that check the page still exists after each await, and the export and backup results
 * become a notice through say().
 */
#include "features/settings/settings_screen.h"

#include "features/settings/account_section.h"
#include "features/settings/profile_section.h"

#include "base/async.h"
#include "core/registry.h"
#include "core/services/audio.h"
#include "core/services/autostart.h"
#include "core/theme/app_theme.h"
#include "core/widgets/mounted.h"
#include "core/widgets/snack_bar.h"
#include "data/export/export_error.h"
#include "data/export/store_exports.h"
#include "data/local/app_database.h"
#include "data/local/store_error.h"
#include "features/settings/settings_dialogs.h"
#include "core/widgets/dialogs.h"
#include "features/settings/settings_logic.h"
#include "features/settings/settings_rows.h"
#include "features/settings/settings_widgets.h"
#include "features/tasks/task_icons.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <tuple>
#include <variant>

namespace qm {
namespace {

using namespace settings_logic;
using namespace settings_rows;

// Widest the settings column grows; any wider window gives the extra width to the stretches on
// either side.
constexpr int kColumnMaxWidth = 640;

// A file dialog of the page. It deletes itself on close, before the coroutine awaiting it resumes,
// so the chosen path is read when it is accepted.
QCoro::Task<std::optional<QString>> askPath(QFileDialog* dialog) {
  // Shared so the accepted handler can store the path and the coroutine can still read it after
  // the dialog has deleted itself.
  auto chosen = std::make_shared<std::optional<QString>>();
  // The dialog is the connection's context, so the handler is dropped together with the dialog.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] {
    const QStringList files = dialog->selectedFiles();
    if (!files.isEmpty()) *chosen = files.first();
  });
  // Any result other than Accepted, such as a cancel, yields nullopt.
  const int result = co_await openDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  // An accepted dialog with no selected file also yields an empty optional.
  co_return *chosen;
}

QFileDialog* fileDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& start) {
  auto* dialog = new QFileDialog(parent, title, start);
  dialog->setObjectName(objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Qt's widget-based dialog is used instead of the platform's, so the object name set above
  // belongs to a real widget.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  return dialog;
}

// An empty result, when the platform has no documents folder, makes QDir resolve the suggested
// names against the current directory.
QString documentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

}  // namespace

SettingsScreen::SettingsScreen(Registry& registry, ThemeController& theme, SettingsServices services, QWidget* parent)
    : QWidget(parent), registry_(registry), theme_(theme), services_(services), strings_(registry.stringsProvider()) {
  setObjectName(QStringLiteral("settingsScreen"));
  // paintEvent fills the whole rect with the theme background, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  build();
  // Any settings change, made here or elsewhere, redraws the controls.
  connect(&registry_.settingsProvider(), &SettingsNotifier::changed, this, &SettingsScreen::refresh);
  connect(&registry_, &Registry::localeChanged, this, [this] {
    // The strings are swapped first, because retranslate and refresh both read strings_ and
    // refresh rebuilds the localized drop-down entries.
    strings_ = registry_.stringsProvider();
    retranslate();
    refresh();
  });
  // A palette change only repaints the background; a theme change also redraws the tinted icons.
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
  connect(&theme_, &ThemeController::themeChanged, this, &SettingsScreen::applyColors);
  if (services_.audio) {
    // playingChanged carries the new state, which flips all three preview buttons between the stop
    // and speaker icons.
    connect(services_.audio, &BellAudioService::playingChanged, this, &SettingsScreen::refreshPreviewButtons);
    connect(services_.audio, &BellAudioService::previewFailed, this, [this] { say(strings_->previewUnavailable()); });
  }
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
    auto* shortcut = new QShortcut(key, this);
    // Fires only while focus is inside the page, so Escape pressed elsewhere does not close it.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &SettingsScreen::closePage);
  }
  // Runs after build because it writes into every label build created; refresh then fills the
  // controls and picks the state page.
  retranslate();
  refresh();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::showOverParent() {
  if (QWidget* p = parentWidget()) {
    // Covers the parent's rect now; the event filter keeps it matched on every later resize.
    setGeometry(p->rect());
    p->installEventFilter(this);
  }
  raise();
  show();
  // Focus starts inside the page, which the widget-with-children shortcuts need to fire.
  close_->setFocus(Qt::OtherFocusReason);
}

void SettingsScreen::closePage() {
  // The filter is removed first, so the parent's resizes stop reaching a page that is about to be
  // deleted.
  if (QWidget* p = parentWidget()) p->removeEventFilter(this);
  hide();
  Q_EMIT closed();
  // Deferred deletion, since closePage runs from this page's own button and shortcut signals.
  deleteLater();
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
  // The base result is returned, so the parent still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void SettingsScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme_.theme().background);
}

// Linear search over the groups by object name, e.g. "groupData"; nullptr when none matches.
CollapsibleGroup* SettingsScreen::group(const QString& objectName) const {
  for (CollapsibleGroup* g : groups_) {
    if (g->objectName() == objectName) return g;
  }
  return nullptr;
}

std::optional<AppSettings> SettingsScreen::settings() const {
  // Falls back to the last loaded settings while a reload is pending or has failed.
  return registry_.settingsProvider().state().dataOrPrevious();
}

void SettingsScreen::build() {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(20, 12, 12, 8);
  title_ = label(this, TextStyle::TitleLarge, QStringLiteral("settingsTitle"));
  // Unlike the other labels from label(), the title stays on one line.
  title_->setWordWrap(false);
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("settingsCloseButton"));
  close_->setAutoRaise(true);
  close_->setIconSize(QSize(22, 22));
  close_->setCursor(Qt::PointingHandCursor);
  connect(close_, &QToolButton::clicked, this, &SettingsScreen::closePage);
  bar->addWidget(title_, 1);
  bar->addWidget(close_);
  page->addLayout(bar);

  states_ = new QStackedWidget(this);
  auto* loading = new QWidget(states_);
  auto* loadingLayout = new QVBoxLayout(loading);
  auto* spinner = new QProgressBar(loading);
  spinner->setObjectName(QStringLiteral("settingsLoading"));
  // A range of 0 to 0 turns the progress bar into a busy indicator.
  spinner->setRange(0, 0);
  spinner->setFixedWidth(120);
  spinner->setTextVisible(false);
  loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
  errorText_ = label(states_, TextStyle::BodyLarge, QStringLiteral("settingsError"));
  errorText_->setAlignment(Qt::AlignCenter);
  // The order is fixed: refresh selects these pages by index, 0 loading, 1 error, 2 content.
  states_->addWidget(loading);
  states_->addWidget(errorText_);
  states_->addWidget(buildContent());
  page->addWidget(states_, 1);
}

QWidget* SettingsScreen::buildContent() {
  scroll_ = new QScrollArea(states_);
  scroll_->setObjectName(QStringLiteral("settingsScroll"));
  // The canvas follows the viewport's width, and horizontal scrolling is switched off.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* canvas = new QWidget;
  canvas->setObjectName(QStringLiteral("settingsCanvas"));
  // The column keeps a readable width in a wide window, centred.
  auto* centre = new QHBoxLayout(canvas);
  centre->setContentsMargins(12, 0, 12, 0);
  column_ = new QWidget(canvas);
  column_->setObjectName(QStringLiteral("settingsColumn"));
  column_->setMaximumWidth(kColumnMaxWidth);
  // The column takes width first up to its maximum; only then do the two zero stretches share the
  // rest equally, which centres it.
  centre->addStretch(0);
  centre->addWidget(column_, 1);
  centre->addStretch(0);
  auto* list = new QVBoxLayout(column_);
  list->setContentsMargins(0, 0, 0, 24);  // the gap at the end
  list->setSpacing(0);
  // This order must match the headings list in retranslate, which titles groups_ by index.
  const QStringList names = {QStringLiteral("groupAccount"),  QStringLiteral("groupInterface"),
                             QStringLiteral("groupPomodoroEnd"), QStringLiteral("groupDeadline"),
                             QStringLiteral("groupTimer"),    QStringLiteral("groupData")};
  for (const QString& name : names) {
    // A divider goes before every group except the first.
    if (!groups_.isEmpty()) {
      auto* divider = new QFrame(column_);
      divider->setFrameShape(QFrame::HLine);
      divider->setProperty("divider", true);
      list->addWidget(divider);
    }
    auto* g = new CollapsibleGroup(name, theme_, column_);
    groups_ << g;
    list->addWidget(g);
  }
  list->addStretch(1);
  // The group builders run only after all six groups and dividers are in the list.
  buildAccountGroup();
  buildInterfaceGroup();
  buildPomodoroGroup();
  buildDeadlineGroup();
  buildTimerGroup();
  buildDataGroup();
  scroll_->setWidget(canvas);
  return scroll_;
}

void SettingsScreen::retranslate() {
  const AppLocalizations& s = *strings_;
  title_->setText(s.preferencesTitle());
  close_->setToolTip(s.close());
  close_->setAccessibleName(s.close());
  const QStringList headings = {s.sectionAccount(),  s.sectionInterfaceDisplay(), s.sectionPomodoroEndReminder(),
                                s.sectionDeadlineReminder(), s.sectionTimer(),  s.sectionData()};
  // Heading i goes to group i, so the six names above and these six headings must stay in step.
  for (qsizetype i = 0; i < groups_.size(); ++i) groups_[i]->setTitle(headings[i]);

  // Copies the caption's current text, so each call must follow that caption's setText.
  auto named = [](QWidget* control, QLabel* caption) { control->setAccessibleName(caption->text()); };
  themeLabel_->setText(s.theme());
  named(themeCombo_, themeLabel_);
  languageLabel_->setText(s.language());
  named(languageCombo_, languageLabel_);
  use12HourLabel_->setText(s.use12Hour());
  named(use12Hour_, use12HourLabel_);
  autostartLabel_->setText(s.autostart());
  named(autostart_, autostartLabel_);

  pomodoroModeLabel_->setText(s.notifyModeLabel());
  // Both mode drop-downs share one caption, so the group heading is prefixed to tell them apart by
  // accessible name.
  pomodoroMode_->setAccessibleName(s.sectionPomodoroEndReminder() + QStringLiteral(" · ") + s.notifyModeLabel());
  forceFocusLabel_->setText(s.forceFocusLabel());
  forceFocusSub_->setText(s.forceFocusSub());
  named(forceFocus_, forceFocusLabel_);
  bellTitle_->setText(s.reminderBellTitle());
  bellSub_->setText(s.reminderBellDefaultSound());
  named(bell_, bellTitle_);
  bellRow_->setAccessibleName(s.reminderBellTitle());

  deadlineModeLabel_->setText(s.notifyModeLabel());
  deadlineMode_->setAccessibleName(s.sectionDeadlineReminder() + QStringLiteral(" · ") + s.notifyModeLabel());
  defaultReminderHeading_->setText(s.defaultReminderTimeLabel());
  dateOnlyLabel_->setText(s.dateOnlyReminderLabel());
  dateOnlyDays_->setAccessibleName(s.dateOnlyReminderLabel());
  dateOnlyHour_->setAccessibleName(s.dateOnlyReminderLabel() + QStringLiteral(" · ") + s.reminderTime());
  timedLabel_->setText(s.timeReminderLabel());
  timedDays_->setAccessibleName(s.timeReminderLabel());
  timedLead_->setAccessibleName(s.timeReminderLabel() + QStringLiteral(" · ") + s.reminderTime());

  const std::pair<SliderRow*, QString> sliders[] = {{&work_, s.workDuration()},
                                                    {&break_, s.breakDuration()},
                                                    {&longBreak_, s.longBreakDuration()},
                                                    {&interval_, s.longBreakInterval()}};
  for (const auto& [r, text] : sliders) {
    r->label->setText(text);
    r->slider->setAccessibleName(text);
  }
  const std::pair<SoundRow*, QString> sounds[] = {{&workSound_, s.workBellPicker()}, {&breakSound_, s.breakBellPicker()}};
  for (const auto& [r, text] : sounds) {
    r->label->setText(text);
    r->sub->setText(s.moreSoundsSoon());
    r->combo->setAccessibleName(text);
  }
  messagesHeading_->setText(s.customCompleteCopySection());
  workMessage_.label->setText(s.workCompleteCopyLabel());
  workMessage_.row->setAccessibleName(s.workCompleteCopyLabel());
  breakMessage_.label->setText(s.breakCompleteCopyLabel());
  breakMessage_.row->setAccessibleName(s.breakCompleteCopyLabel());

  exportLabel_->setText(s.exportSubtitle());
  export_->setText(s.exportAction());
  export_->setAccessibleName(s.exportAction());
  export_->setAccessibleDescription(s.exportSubtitle());
  backupLabel_->setText(s.backupSubtitle());
  backup_->setText(s.backupAction());
  backup_->setAccessibleName(s.backupAction());
  backup_->setAccessibleDescription(s.backupSubtitle());

  account_->setStrings(strings_);
  profile_->setStrings(strings_);
  // applyColors also resets the preview buttons' tooltips, which depend on the language.
  applyColors();
}

void SettingsScreen::applyColors() {
  close_->setIcon(taskIcon(TaskIcon::Close, theme_.theme().ink));
  for (MessageRow* r : {&workMessage_, &breakMessage_}) {
    r->edit->setPixmap(
        taskIcon(TaskIcon::Edit, theme_.theme().onSurfaceVariant).pixmap(QSize(20, 20), devicePixelRatioF()));
  }
  // A missing audio service counts as not playing.
  refreshPreviewButtons(services_.audio && services_.audio->isPlaying());
  update();
}

void SettingsScreen::refreshPreviewButtons(bool playing) {
  const AppLocalizations& s = *strings_;
  const QColor color = theme_.theme().primary;
  const QIcon icon = settingsIcon(playing ? SettingsGlyph::Stop : SettingsGlyph::Speaker, color);
  const QString tip = playing ? s.previewStopTooltip() : s.previewPlayTooltip();
  for (QToolButton* b : {bellPreview_, workSound_.preview, breakSound_.preview}) {
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
  }
}

void SettingsScreen::refresh() {
  const AsyncValue<AppSettings>& state = registry_.settingsProvider().state();
  const std::optional<AppSettings> current = state.dataOrPrevious();
  // With no settings at all, the page shows the error text if the state holds an error and the
  // loading page otherwise; the controls keep their contents.
  if (!current) {
    if (state.hasError()) {
      QString why;
      try {
        // The error is rethrown only to read its message; an exception not derived from
        // std::exception leaves the reason empty, so the text is the prefix alone.
        std::rethrow_exception(state.errorPtr());
      } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
      } catch (...) {
      }
      errorText_->setText(strings_->settingsLoadErrorPrefix() + why);
      states_->setCurrentIndex(1);
    } else {
      states_->setCurrentIndex(0);
    }
    return;
  }
  states_->setCurrentIndex(2);
  const AppSettings& st = *current;
  const AppLocalizations& s = *strings_;
  // While set, patch ignores every call, so filling the controls here never writes the settings
  // back.
  refreshing_ = true;
  fill(themeCombo_, themeEntries(s), themeModeName(st.themeMode));
  fill(languageCombo_, languageEntries(), st.locale);
  setChecked(use12Hour_, st.use12HourFormat);
  setChecked(autostart_, st.autostart);

  fill(pomodoroMode_, notifyModeEntries(s), st.pomodoroNotifyMode);
  // The force-focus and bell rows are shown only when showsForegroundRows accepts the stored
  // settings.
  const bool foreground = showsForegroundRows(st);
  setVisibleIfChanged(forceFocusRow_, foreground);
  setVisibleIfChanged(bellRow_, foreground);
  setChecked(forceFocus_, st.forceFocusOnPhaseEnd);
  setChecked(bell_, st.bellSoundEnabled);

  fill(deadlineMode_, notifyModeEntries(s), st.deadlineNotifyMode);
  // The stored day count both feeds the entry list and picks the selected entry.
  fill(dateOnlyDays_, daysEntries(st.dateOnlyReminderDaysBefore, s), QString::number(st.dateOnlyReminderDaysBefore));
  fill(dateOnlyHour_, reminderHourEntries(TimeOfDayFormat{st.use12HourFormat, st.locale}),
       QString::number(st.dateOnlyReminderHour));
  // The hour and lead drop-downs stay enabled only when reminderDetailEnabled accepts the matching
  // day count.
  dateOnlyHour_->setEnabled(reminderDetailEnabled(st.dateOnlyReminderDaysBefore));
  fill(timedDays_, daysEntries(st.timeReminderDaysBefore, s), QString::number(st.timeReminderDaysBefore));
  fill(timedLead_, reminderLeadEntries(s), QString::number(st.timeReminderMinutesBefore));
  timedLead_->setEnabled(reminderDetailEnabled(st.timeReminderDaysBefore));

  const std::tuple<SliderRow*, SliderSpec, int, QString> sliders[] = {
      {&work_, workDurationSlider(), st.workDuration, s.minutesUnit()},
      {&break_, breakDurationSlider(), st.breakDuration, s.minutesUnit()},
      {&longBreak_, longBreakDurationSlider(), st.longBreakDuration, s.minutesUnit()},
      {&interval_, longBreakIntervalSlider(), st.longBreakInterval, s.pomodorosUnit()}};
  for (const auto& [r, spec, value, unit] : sliders) {
    {
      // The blocker lives only for this inner scope, around setValue.
      const QSignalBlocker hold(r->slider);
      // A slider being dragged keeps its own position; the stored value follows it.
      if (!r->slider->isSliderDown()) r->slider->setValue(spec.positionOf(value));
    }
    // The value text always shows the stored value, also while the slider is being dragged.
    r->value->setText(sliderValueText(value, unit));
  }
  fill(workSound_.combo, soundEntries(st.workBellSound, s), st.workBellSound);
  fill(breakSound_.combo, soundEntries(st.breakBellSound, s), st.breakBellSound);
  workMessage_.summary->setText(messageSummary(st.workCompleteTitle, st.workCompleteBody, s));
  breakMessage_.summary->setText(messageSummary(st.breakCompleteTitle, st.breakCompleteBody, s));
  refreshing_ = false;
}

void SettingsScreen::patch(AppSettings::Changes changes) {
  // Drops calls made while refresh is filling the controls.
  if (refreshing_) return;
  // The change is applied inside the notifier to the settings it holds through copyWith; detach
  // starts the save without awaiting it here, and the string prefixes any failure message.
  detach(registry_.settingsProvider().patch([changes](AppSettings s) { return s.copyWith(changes); }),
         QStringLiteral("Settings save failed: "));
}

void SettingsScreen::say(const QString& text) {
  Q_EMIT notice(text);
  if (services_.snackBars) {
    services_.snackBars->raise();
    services_.snackBars->show(text);
  }
}

void SettingsScreen::onDaysChosen(QComboBox* box, bool dateOnly) {
  const int value = box->currentData().toInt();
  // The custom entry carries kCustomDaysEntry as its data, not a day count, so choosing it opens
  // the days dialog instead of storing.
  if (value == kCustomDaysEntry) {
    refresh();  // the drop-down shows the stored value until a number is given
    detach(askDays(dateOnly), QStringLiteral("Custom days dialog failed: "));
    return;
  }
  // Only the field of the drop-down that changed is set, so one handler serves both day-count
  // drop-downs.
  AppSettings::Changes c;
  (dateOnly ? c.dateOnlyReminderDaysBefore : c.timeReminderDaysBefore) = value;
  patch(c);
}

QCoro::Task<> SettingsScreen::askDays(bool dateOnly) {
  // Records whether the page still exists; a page closed while the dialog was open gets no patch.
  auto alive = mounted(this);
  // Without loaded settings the defaults supply the prefill.
  const AppSettings st = settings().value_or(AppSettings{});
  const int current = dateOnly ? st.dateOnlyReminderDaysBefore : st.timeReminderDaysBefore;
  const std::optional<int> days = co_await askCustomDays(this, customDaysPrefill(current), strings_);
  if (!alive || !days) co_return;
  AppSettings::Changes c;
  (dateOnly ? c.dateOnlyReminderDaysBefore : c.timeReminderDaysBefore) = *days;
  patch(c);
}

QCoro::Task<> SettingsScreen::editMessage(bool work) {
  auto alive = mounted(this);
  const AppSettings st = settings().value_or(AppSettings{});
  // The dialog opens with the stored title and body of the chosen kind.
  const QString title = work ? strings_->workCompleteCopyLabel() : strings_->breakCompleteCopyLabel();
  const auto texts = co_await askCompletionMessage(this, title, work ? st.workCompleteTitle : st.breakCompleteTitle,
                                                   work ? st.workCompleteBody : st.breakCompleteBody, strings_);
  if (!alive || !texts) co_return;
  // Title and body are always set together from the dialog's result.
  AppSettings::Changes c;
  if (work) {
    c.workCompleteTitle = texts->title;
    c.workCompleteBody = texts->body;
  } else {
    c.breakCompleteTitle = texts->title;
    c.breakCompleteBody = texts->body;
  }
  patch(c);
}

QCoro::Task<> SettingsScreen::chooseExport() {
  auto alive = mounted(this);
  const std::optional<ExportChoice> choice = co_await askExportFormat(this, strings_);
  if (!alive || !choice) co_return;
  // The calendar export writes one file; CSV and JSON write into a folder.
  if (*choice == ExportChoice::calendar) {
    // The suggested file is quillmere.ics in the documents folder.
    QFileDialog* dialog =
        fileDialog(window(), QStringLiteral("exportCalendarDialog"), strings_->exportChooseCalendarFile(),
                   QDir(documentsFolder()).filePath(QStringLiteral("quillmere.ics")));
    dialog->setAcceptMode(QFileDialog::AcceptSave);  // asks before replacing a file
    dialog->setNameFilter(QStringLiteral("iCalendar (*.ics)"));
    dialog->setDefaultSuffix(QStringLiteral("ics"));
    const std::optional<QString> file = co_await askPath(dialog);
    if (!alive || !file) co_return;
    co_await exportCalendarTo(*file);
    co_return;
  }
  QFileDialog* dialog =
      fileDialog(window(), QStringLiteral("exportFolderDialog"), strings_->exportChooseFolder(), documentsFolder());
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  const std::optional<QString> folder = co_await askPath(dialog);
  if (!alive || !folder) co_return;
  // Any folder export that is not CSV is written as JSON.
  co_await exportTo(*choice == ExportChoice::csv ? ExportFormat::csv : ExportFormat::json, *folder);
}

QCoro::Task<> SettingsScreen::chooseBackup() {
  auto alive = mounted(this);
  // The suggested backup name comes from today's date on the registry's clock.
  QFileDialog* dialog =
      fileDialog(window(), QStringLiteral("backupFileDialog"), strings_->backupChooseFile(),
                 QDir(documentsFolder()).filePath(suggestedBackupName(registry_.clock().now().date())));
  dialog->setAcceptMode(QFileDialog::AcceptSave);  // asks before replacing a file
  const std::optional<QString> file = co_await askPath(dialog);
  if (!alive || !file) co_return;
  co_await backupTo(*file);
}

namespace {

// What one export or backup ended with: what it wrote, or the kind of error.
template <typename Summary>
QCoro::Task<std::variant<Summary, ExportError::Kind>> outcomeOf(QCoro::Task<Summary> run) {
  try {
    // Turns errors into values: an ExportError keeps its kind, and any other std::exception
    // becomes StoreUnreadable.
    co_return co_await std::move(run);
  } catch (const ExportError& e) {
    co_return e.kind();
  } catch (const std::exception&) {
    co_return ExportError::Kind::StoreUnreadable;
  }
}

// What to say of it: what was written, or the error.
template <typename Summary, typename Done>
QString textOf(const std::variant<Summary, ExportError::Kind>& outcome, const AppLocalizations& s, Done done) {
  // A failure is worded by exportErrorText; a success by the caller's done, given the summary.
  if (const auto* failed = std::get_if<ExportError::Kind>(&outcome)) return exportErrorText(*failed, s);
  return done(std::get<Summary>(outcome));
}

}  // namespace

QCoro::Task<bool> SettingsScreen::exportTo(ExportFormat format, QString folder) {
  auto alive = mounted(this);
  // Exports the current user's data through the database provider.
  const auto outcome = co_await outcomeOf(
      exportStoreAsync(registry_.dbProvider(), format, folder, registry_.authServiceProvider().currentUserId()));
  // Index 0 holds the summary, so the result is true on success; a page gone in the meantime still
  // returns it but shows no notice.
  if (!alive) co_return outcome.index() == 0;
  say(textOf(outcome, *strings_, [&](const ExportSummary& written) {
    // One file is named; several by their folder.
    const QString where = written.files.size() == 1 ? written.files.first() : QDir(folder).absolutePath();
    return strings_->exportDone(written.files.size(), written.tasks, written.sessions, written.attributions,
                                QDir::toNativeSeparators(where));
  }));
  co_return outcome.index() == 0;
}

QCoro::Task<bool> SettingsScreen::exportCalendarTo(QString file) {
  auto alive = mounted(this);
  const auto outcome = co_await outcomeOf(
      exportCalendarAsync(registry_.dbProvider(), file, registry_.authServiceProvider().currentUserId()));
  if (!alive) co_return outcome.index() == 0;
  // The notice names the number of exported to-dos and the file in native separators.
  say(textOf(outcome, *strings_, [&](const CalendarSummary& written) {
    return strings_->calendarExportDone(written.todos, QDir::toNativeSeparators(written.file));
  }));
  co_return outcome.index() == 0;
}

QCoro::Task<bool> SettingsScreen::backupTo(QString file) {
  auto alive = mounted(this);
  // Unlike the two exports, the backup is not given a user id.
  const auto outcome = co_await outcomeOf(backupStoreAsync(registry_.dbProvider(), file));
  if (!alive) co_return outcome.index() == 0;
  // The notice reports the bytes written and the backup file in native separators.
  say(textOf(outcome, *strings_, [&](const BackupSummary& written) {
    return strings_->backupDone(written.bytes, QDir::toNativeSeparators(written.file));
  }));
  co_return outcome.index() == 0;
}

}  // namespace qm
