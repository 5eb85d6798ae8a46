#pragma once

// The settings page ("settingsScreen"): a full page over the main window, opened by the gear button of
// the task list. It shows the settings in collapsible groups (all closed when the page opens) and
// writes every change at once through SettingsNotifier::patch; it keeps no copy of the settings apart
// from its controls, and redraws whenever the settings change, whoever changed them. Switching the
// language redraws it in place: the groups keep their open state.
//
// The launch-at-startup switch also drives the AutostartService, the preview buttons the
// BellAudioService (each may be null: the switch then only stores, the buttons stay silent). The data
// group exports the store (CSV or JSON into a folder, or the open deadlines as an iCalendar file) and
// backs it up (SQLite's online backup to a file). The file dialogs ask before replacing a file; what
// was written and where, or why nothing was, appears as a notice in the page's language.
//
// Closed by its close button ("settingsCloseButton"), Escape or the platform's Back key; closing
// deletes the page. Rules live in settings_logic.h; this widget only shows and forwards.

#include "data/export/store_export.h"
#include "data/models/app_settings.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace qm {

class AccountSection;
class ActionRow;
class AppLocalizations;
class AutostartService;
class BellAudioService;
class CollapsibleGroup;
class ElidedText;
class ProfileSection;
class Registry;
class SnackBarHost;
class ThemeController;

struct SettingsServices {
  AutostartService* autostart = nullptr;
  BellAudioService* audio = nullptr;
  SnackBarHost* snackBars = nullptr;
};

class SettingsScreen final : public QWidget {
  Q_OBJECT
 public:
  SettingsScreen(Registry& registry, ThemeController& theme, SettingsServices services, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  // Covers the parent (the main window) and follows its size.
  void showOverParent();
  void closePage();

  CollapsibleGroup* group(const QString& objectName) const;

  // The steps after the export and backup dialogs, for the buttons and for tests.
  QCoro::Task<bool> exportTo(ExportFormat format, QString folder);
  QCoro::Task<bool> exportCalendarTo(QString file);
  QCoro::Task<bool> backupTo(QString file);

 Q_SIGNALS:
  void closed();
  // A notice for the user (also shown by the snack bars when there are some).
  void notice(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  QWidget* buildContent();
  void buildAccountGroup();
  void buildInterfaceGroup();
  void buildPomodoroGroup();
  void buildDeadlineGroup();
  void buildTimerGroup();
  void buildDataGroup();
  void retranslate();
  // Icons drawn in the theme's colours, redrawn when the theme changes.
  void applyColors();
  void refresh();
  void refreshPreviewButtons(bool playing);
  void patch(AppSettings::Changes changes);
  void say(const QString& text);
  void onDaysChosen(QComboBox* combo, bool dateOnly);
  QCoro::Task<> askDays(bool dateOnly);
  QCoro::Task<> editMessage(bool work);
  QCoro::Task<> chooseExport();
  QCoro::Task<> chooseBackup();
  std::optional<AppSettings> settings() const;

  Registry& registry_;
  ThemeController& theme_;
  SettingsServices services_;
  std::shared_ptr<const AppLocalizations> strings_;
  bool refreshing_ = false;

  QLabel* title_ = nullptr;
  QToolButton* close_ = nullptr;
  QStackedWidget* states_ = nullptr;
  QLabel* errorText_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QList<CollapsibleGroup*> groups_;

  AccountSection* account_ = nullptr;
  ProfileSection* profile_ = nullptr;
  // Interface & display
  QLabel* themeLabel_ = nullptr;
  QComboBox* themeCombo_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QComboBox* languageCombo_ = nullptr;
  QLabel* use12HourLabel_ = nullptr;
  QCheckBox* use12Hour_ = nullptr;
  QLabel* autostartLabel_ = nullptr;
  QCheckBox* autostart_ = nullptr;
  // Pomodoro end
  QLabel* pomodoroModeLabel_ = nullptr;
  QComboBox* pomodoroMode_ = nullptr;
  QWidget* forceFocusRow_ = nullptr;
  QLabel* forceFocusLabel_ = nullptr;
  QLabel* forceFocusSub_ = nullptr;
  QCheckBox* forceFocus_ = nullptr;
  ActionRow* bellRow_ = nullptr;
  QLabel* bellTitle_ = nullptr;
  QLabel* bellSub_ = nullptr;
  QToolButton* bellPreview_ = nullptr;
  QCheckBox* bell_ = nullptr;
  // Deadline reminders
  QLabel* deadlineModeLabel_ = nullptr;
  QComboBox* deadlineMode_ = nullptr;
  QLabel* defaultReminderHeading_ = nullptr;
  QLabel* dateOnlyLabel_ = nullptr;
  QComboBox* dateOnlyDays_ = nullptr;
  QComboBox* dateOnlyHour_ = nullptr;
  QLabel* timedLabel_ = nullptr;
  QComboBox* timedDays_ = nullptr;
  QComboBox* timedLead_ = nullptr;
  // Timer, sounds and messages
  struct SliderRow {
    QLabel* label = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
  };
  SliderRow work_, break_, longBreak_, interval_;
  struct SoundRow {
    QLabel* label = nullptr;
    QLabel* sub = nullptr;
    QToolButton* preview = nullptr;
    QComboBox* combo = nullptr;
  };
  SoundRow workSound_, breakSound_;
  QLabel* messagesHeading_ = nullptr;
  struct MessageRow {
    ActionRow* row = nullptr;
    QLabel* label = nullptr;
    ElidedText* summary = nullptr;
    QLabel* edit = nullptr;
  };
  MessageRow workMessage_, breakMessage_;
  // Data
  QLabel* exportLabel_ = nullptr;
  QPushButton* export_ = nullptr;
  QLabel* backupLabel_ = nullptr;
  QPushButton* backup_ = nullptr;
};

}  // namespace qm
