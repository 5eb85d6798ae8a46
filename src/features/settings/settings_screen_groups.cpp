/*
 * Builds the content of the six settings groups, taking each group from `groups_` by a fixed index
 * (0 account and profile, 1 interface, 2 pomodoro, 3 deadline, 4 timer, 5 data), so `groups_` must
 * be filled before any of these methods run. Controls come from the `label`, `combo`, `switchBox`
 * and `row` helpers and are kept in members. Nearly every handler fills one field of a fresh
 * `AppSettings::Changes` and passes it to `patch`, so each user action writes only what it
 * changed. Combo handlers read the value from the item data at the chosen index, not from the
 * visible text.
 */
#include "features/settings/settings_screen.h"

// The groups of the settings page and what each control writes.

#include "base/async.h"
#include "core/registry.h"
#include "core/services/audio.h"
#include "core/services/autostart.h"
#include "features/settings/account_section.h"
#include "features/settings/profile_section.h"
#include "features/settings/settings_logic.h"
#include "features/settings/settings_rows.h"
#include "features/settings/settings_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

using namespace settings_logic;
using namespace settings_rows;

void SettingsScreen::buildAccountGroup() {
  // Both sections share one callback that forwards their messages to `say`, and both are parented
  // to the account group.
  account_ = new AccountSection(registry_, theme_, [this](const QString& text) { say(text); }, groups_[0]);
  groups_[0]->content()->addWidget(account_);
  profile_ = new ProfileSection(registry_, theme_, [this](const QString& text) { say(text); }, groups_[0]);
  groups_[0]->content()->addWidget(profile_);
}

void SettingsScreen::buildInterfaceGroup() {
  CollapsibleGroup* g = groups_[1];
  QVBoxLayout* into = g->content();
  themeLabel_ = label(g, TextStyle::BodyLarge);
  themeCombo_ = combo(g, QStringLiteral("themeCombo"));
  row(into, nullptr, themeLabel_, nullptr, {themeCombo_});
  // `QComboBox::activated` fires only on a user choice, not on `setCurrentIndex`, so filling or
  // selecting items in code does not reach `patch`.
  connect(themeCombo_, &QComboBox::activated, this, [this](int i) {
    AppSettings::Changes c;
    // The item data holds a mode name, which `themeModeFromName` turns back into the enum stored
    // in the change.
    c.themeMode = themeModeFromName(themeCombo_->itemData(i).toString());
    patch(c);
  });
  languageLabel_ = label(g, TextStyle::BodyLarge);
  languageCombo_ = combo(g, QStringLiteral("languageCombo"));
  row(into, nullptr, languageLabel_, nullptr, {languageCombo_});
  connect(languageCombo_, &QComboBox::activated, this, [this](int i) {
    AppSettings::Changes c;
    c.locale = languageCombo_->itemData(i).toString();
    patch(c);
  });
  use12HourLabel_ = label(g, TextStyle::BodyLarge);
  use12Hour_ = switchBox(g, QStringLiteral("use12HourSwitch"));
  row(into, nullptr, use12HourLabel_, nullptr, {use12Hour_});
  // `QCheckBox::toggled` also fires on `setChecked` from code, so setting this switch
  // programmatically patches unless signals are blocked.
  connect(use12Hour_, &QCheckBox::toggled, this, [this](bool on) {
    AppSettings::Changes c;
    c.use12HourFormat = on;
    patch(c);
  });
  autostartLabel_ = label(g, TextStyle::BodyLarge);
  autostart_ = switchBox(g, QStringLiteral("autostartSwitch"));
  row(into, nullptr, autostartLabel_, nullptr, {autostart_});
  connect(autostart_, &QCheckBox::toggled, this, [this](bool on) {
    AppSettings::Changes c;
    c.autostart = on;
    patch(c);
    // The setting is patched first, then the autostart service is told the new state. If no
    // service is present, only the setting changes.
    if (services_.autostart) services_.autostart->sync(on);
  });
}

void SettingsScreen::buildPomodoroGroup() {
  CollapsibleGroup* g = groups_[2];
  QVBoxLayout* into = g->content();
  pomodoroModeLabel_ = label(g, TextStyle::BodyLarge);
  pomodoroMode_ = combo(g, QStringLiteral("pomodoroNotifyModeCombo"));
  row(into, nullptr, pomodoroModeLabel_, nullptr, {pomodoroMode_});
  connect(pomodoroMode_, &QComboBox::activated, this, [this](int i) {
    AppSettings::Changes c;
    c.pomodoroNotifyMode = pomodoroMode_->itemData(i).toString();
    patch(c);
  });

  // The row gets its own host widget, which `row` receives as its container, so the title,
  // subtitle and switch sit inside the widget kept in `forceFocusRow_`.
  forceFocusRow_ = new QWidget(g);
  forceFocusRow_->setObjectName(QStringLiteral("forceFocusRow"));
  forceFocusLabel_ = label(forceFocusRow_, TextStyle::BodyLarge);
  forceFocusSub_ = label(forceFocusRow_, TextStyle::BodySmall);
  forceFocus_ = switchBox(forceFocusRow_, QStringLiteral("forceFocusSwitch"));
  row(into, forceFocusRow_, forceFocusLabel_, forceFocusSub_, {forceFocus_});
  connect(forceFocus_, &QCheckBox::toggled, this, [this](bool on) {
    AppSettings::Changes c;
    c.forceFocusOnPhaseEnd = on;
    patch(c);
  });

  // This row is laid out by hand rather than through `row`, because the preview button sits on the
  // subtitle's line and the whole row is an `ActionRow`.
  bellRow_ = new ActionRow(QStringLiteral("reminderBellRow"), g);
  bellTitle_ = label(bellRow_, TextStyle::BodyLarge);
  bellSub_ = label(bellRow_, TextStyle::BodySmall);
  // Without wrapping, the subtitle stays on one line beside the preview button.
  bellSub_->setWordWrap(false);
  bellPreview_ = new QToolButton(bellRow_);
  bellPreview_->setObjectName(QStringLiteral("reminderBellPreview"));
  bellPreview_->setAutoRaise(true);
  bellPreview_->setIconSize(QSize(14, 14));  // the compact variant
  bell_ = switchBox(bellRow_, QStringLiteral("reminderBellSwitch"));
  auto* line = new QHBoxLayout(bellRow_);
  line->setContentsMargins(12, 6, 12, 6);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(bellTitle_);
  auto* subLine = new QHBoxLayout;
  subLine->setSpacing(4);
  subLine->addWidget(bellSub_);
  subLine->addWidget(bellPreview_);
  subLine->addStretch();
  texts->addLayout(subLine);
  // Stretch 1 gives the text column all spare width, while the switch keeps its own size at the
  // right.
  line->addLayout(texts, 1);
  line->addWidget(bell_, 0, Qt::AlignVCenter);
  into->addWidget(bellRow_);
  // A click or key on the row toggles the switch, and the switch's `toggled` handler does the
  // patching, so both paths write the same field.
  connect(bellRow_, &ActionRow::activated, bell_, &QCheckBox::toggle);
  connect(bell_, &QCheckBox::toggled, this, [this](bool on) {
    AppSettings::Changes c;
    c.bellSoundEnabled = on;
    patch(c);
  });
  connect(bellPreview_, &QToolButton::clicked, this, [this] {
    // Plays the stored work bell sound, using default settings when `settings()` holds nothing.
    // There is no separate reminder sound.
    if (services_.audio) services_.audio->previewBell(settings().value_or(AppSettings{}).workBellSound);
  });
}

void SettingsScreen::buildDeadlineGroup() {
  CollapsibleGroup* g = groups_[3];
  QVBoxLayout* into = g->content();
  deadlineModeLabel_ = label(g, TextStyle::BodyLarge);
  deadlineMode_ = combo(g, QStringLiteral("deadlineNotifyModeCombo"));
  row(into, nullptr, deadlineModeLabel_, nullptr, {deadlineMode_});
  connect(deadlineMode_, &QComboBox::activated, this, [this](int i) {
    AppSettings::Changes c;
    c.deadlineNotifyMode = deadlineMode_->itemData(i).toString();
    patch(c);
  });
  defaultReminderHeading_ = label(g, TextStyle::LabelLarge, QStringLiteral("defaultReminderHeading"));
  defaultReminderHeading_->setContentsMargins(12, 10, 12, 0);
  into->addWidget(defaultReminderHeading_);

  // Captures `g` and `into` by reference, which is fine because it runs only inside this method.
  // Each call adds a caption and, below it, two combos of equal stretch.
  auto pair = [&](QLabel*& caption, QComboBox*& days, QComboBox*& detail, const QString& daysName,
                  const QString& detailName) {
    caption = label(g, TextStyle::BodyMedium);
    caption->setContentsMargins(12, 6, 12, 0);
    days = combo(g, daysName);
    detail = combo(g, detailName);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(12, 4, 12, 6);
    line->addWidget(days, 1);
    line->addWidget(detail, 1);
    into->addWidget(caption);
    into->addLayout(line);
  };
  pair(dateOnlyLabel_, dateOnlyDays_, dateOnlyHour_, QStringLiteral("dateOnlyDaysCombo"),
       QStringLiteral("dateOnlyHourCombo"));
  pair(timedLabel_, timedDays_, timedLead_, QStringLiteral("timedDaysCombo"), QStringLiteral("timedLeadCombo"));
  // Day choices are handed to `onDaysChosen` rather than patched here. The flag is true for the
  // date-only pair and false for the timed pair.
  connect(dateOnlyDays_, &QComboBox::activated, this, [this] { onDaysChosen(dateOnlyDays_, true); });
  connect(timedDays_, &QComboBox::activated, this, [this] { onDaysChosen(timedDays_, false); });
  // Hours and lead minutes are stored as integers in the item data.
  connect(dateOnlyHour_, &QComboBox::activated, this, [this](int i) {
    AppSettings::Changes c;
    c.dateOnlyReminderHour = dateOnlyHour_->itemData(i).toInt();
    patch(c);
  });
  connect(timedLead_, &QComboBox::activated, this, [this](int i) {
    AppSettings::Changes c;
    c.timeReminderMinutesBefore = timedLead_->itemData(i).toInt();
    patch(c);
  });
}

void SettingsScreen::buildTimerGroup() {
  CollapsibleGroup* g = groups_[4];
  QVBoxLayout* into = g->content();
  // Generic over the target field, passed as a pointer to a member of `Changes`. The slider works
  // in step positions 0…`spec.steps`, and `spec.valueAt` maps a position to the stored value. Page
  // step 1 makes PageUp and PageDown move one step.
  auto slider = [&](SliderRow& r, const QString& name, SliderSpec spec, auto field) {
    r.label = label(g, TextStyle::BodyLarge);
    r.label->setContentsMargins(12, 8, 12, 0);
    r.slider = new QSlider(Qt::Horizontal, g);
    r.slider->setObjectName(name);
    r.slider->setRange(0, spec.steps);
    r.slider->setPageStep(1);
    r.value = label(g, TextStyle::BodyMedium, name + QStringLiteral("Value"));
    r.value->setWordWrap(false);
    // A fixed, right-aligned value width keeps the slider's length steady as the value text
    // changes.
    r.value->setFixedWidth(kValueWidth);
    r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(12, 0, 12, 4);
    line->addWidget(r.slider, 1);
    line->addWidget(r.value);
    into->addWidget(r.label);
    into->addLayout(line);
    // `spec` and `field` are copied into the handler, so each slider keeps its own mapping after
    // the lambda returns. `valueChanged` fires on every position during a drag and on `setValue`,
    // and each one patches.
    connect(r.slider, &QSlider::valueChanged, this, [this, spec, field](int position) {
      AppSettings::Changes c;
      c.*field = spec.valueAt(position);
      patch(c);
    });
  };
  slider(work_, QStringLiteral("workDurationSlider"), workDurationSlider(), &AppSettings::Changes::workDuration);
  slider(break_, QStringLiteral("breakDurationSlider"), breakDurationSlider(), &AppSettings::Changes::breakDuration);
  slider(longBreak_, QStringLiteral("longBreakDurationSlider"), longBreakDurationSlider(),
         &AppSettings::Changes::longBreakDuration);
  slider(interval_, QStringLiteral("longBreakIntervalSlider"), longBreakIntervalSlider(),
         &AppSettings::Changes::longBreakInterval);

  // `work` picks the work or break bell fields, both for preview and for the chosen sound.
  auto sound = [&](SoundRow& r, const QString& name, bool work) {
    auto* host = new QWidget(g);
    host->setObjectName(name + QStringLiteral("Row"));
    r.label = label(host, TextStyle::BodyLarge);
    r.sub = label(host, TextStyle::BodySmall);
    r.preview = new QToolButton(host);
    r.preview->setObjectName(name + QStringLiteral("Preview"));
    r.preview->setAutoRaise(true);
    r.preview->setIconSize(QSize(20, 20));
    r.combo = combo(host, name + QStringLiteral("Combo"));
    row(into, host, r.label, r.sub, {r.preview, r.combo});
    connect(r.preview, &QToolButton::clicked, this, [this, work] {
      // Preview plays the stored sound rather than the combo's current item, falling back to
      // defaults when there are no settings.
      const AppSettings s = settings().value_or(AppSettings{});
      if (services_.audio) services_.audio->previewBell(work ? s.workBellSound : s.breakBellSound);
    });
    // The combo pointer is copied out so the handler captures it by value instead of through the
    // reference `r`.
    QComboBox* box = r.combo;
    connect(box, &QComboBox::activated, this, [this, box, work](int i) {
      AppSettings::Changes c;
      (work ? c.workBellSound : c.breakBellSound) = box->itemData(i).toString();
      patch(c);
    });
  };
  sound(workSound_, QStringLiteral("workBell"), true);
  sound(breakSound_, QStringLiteral("breakBell"), false);

  messagesHeading_ = label(g, TextStyle::LabelLarge, QStringLiteral("messagesHeading"));
  messagesHeading_->setContentsMargins(12, 10, 12, 0);
  into->addWidget(messagesHeading_);
  auto message = [&](MessageRow& r, const QString& name, bool work) {
    // Each message row is an `ActionRow` with a title, a two-line elided summary, and a 20×20
    // label at the right.
    r.row = new ActionRow(name, g);
    r.label = label(r.row, TextStyle::BodyLarge);
    r.summary = new ElidedText(2, r.row);
    r.summary->setObjectName(name + QStringLiteral("Summary"));
    setTextStyle(r.summary, TextStyle::BodySmall);
    // The placeholder colour role dims the summary against the title.
    r.summary->setForegroundRole(QPalette::PlaceholderText);
    r.edit = new QLabel(r.row);
    r.edit->setFixedSize(20, 20);
    auto* line = new QHBoxLayout(r.row);
    line->setContentsMargins(12, 6, 12, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(r.label);
    texts->addWidget(r.summary);
    line->addLayout(texts, 1);
    line->addWidget(r.edit, 0, Qt::AlignVCenter);
    into->addWidget(r.row);
    // Activating the row passes the result of `editMessage(work)` to `detach`, along with a
    // failure prefix.
    connect(r.row, &ActionRow::activated, this, [this, work] { detach(editMessage(work), QStringLiteral("Message dialog failed: ")); });
  };
  message(workMessage_, QStringLiteral("workMessageRow"), true);
  message(breakMessage_, QStringLiteral("breakMessageRow"), false);
}

void SettingsScreen::buildDataGroup() {
  CollapsibleGroup* g = groups_[5];
  QVBoxLayout* into = g->content();
  // Each action is a title with a tonal push button on one row. `variant` is set as a dynamic
  // property on the button.
  auto action = [&](QLabel*& title, QPushButton*& button, const QString& name) {
    title = label(g, TextStyle::BodyMedium);
    button = new QPushButton(g);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("tonal"));
    row(into, nullptr, title, nullptr, {button});
  };
  action(exportLabel_, export_, QStringLiteral("exportButton"));
  action(backupLabel_, backup_, QStringLiteral("backupButton"));
  // Export and backup each hand their chooser's result to `detach` with their own failure prefix.
  connect(export_, &QPushButton::clicked, this, [this] { detach(chooseExport(), QStringLiteral("Export failed: ")); });
  connect(backup_, &QPushButton::clicked, this, [this] { detach(chooseBackup(), QStringLiteral("Backup failed: ")); });
}

}  // namespace qm
