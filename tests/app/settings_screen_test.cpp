// The settings page over a real registry: every control writes at once, rows follow the settings,
// the dialogs refuse what they must, the language switches in place, and export and backup report
// in the page's language.

#include "data/local/app_database.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_widgets.h"
#include "features/tasks/task_list_screen.h"
#include "features/timer/timer_engine.h"
#include "settings_page_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace qm {
namespace {

using test::await;
using test::drainEvents;

class SettingsScreenTest : public test::SettingsPageFixture {
 protected:
  // Looks dialogs up by object name among the visible top-level widgets.
  static QWidget* dialog(const char* name) { return openDialog(name); }
  // Types `path` into the open file dialog `name` and presses its accept button, as a user would.
  void chooseInFileDialog(const char* name, const QString& path) {
    // File dialogs may open after the click returns, so the helper waits for this one.
    QM_WAIT_TRUE(dialog(name));
    auto* files = qobject_cast<QFileDialog*>(dialog(name));
    ASSERT_TRUE(files) << name << " is not a file dialog";
    auto* field = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(field && buttons) << name;
    field->setText(path);
    // A save dialog shows a Save button and an open or folder dialog shows Open, so the button is
    // picked by the accept mode.
    QPushButton* accept = buttons->button(files->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                         : QDialogButtonBox::Open);
    ASSERT_TRUE(accept && accept->isEnabled()) << name << ": no enabled accept button for " << path.toStdString();
    accept->click();
  }
  // Answers the next message box (shown from inside a click, in its own loop) and keeps its text.
  void answerNextMessageBox(QMessageBox::StandardButton answer) {
    // Zero-delay timers fire from the modal box's own event loop, so this must be queued before
    // the click that shows the box. The host is the context, so the answer is dropped if the host
    // is gone.
    QTimer::singleShot(0, host.get(), [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // If no modal widget is up when the timer fires, nothing is answered or recorded.
      if (!box) return;
      messageBoxes << box->text();
      box->button(answer)->click();
    });
  }

  // Texts of the boxes answered through answerNextMessageBox, in order.
  QStringList messageBoxes;
};

TEST_F(SettingsScreenTest, GroupsStartClosedAndConditionalRowsFollowTheAlertStyle) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    a.pomodoroNotifyMode = "system";
    return a;
  });
  open();
  // All six groups exist and each starts closed.
  for (const char* g : {"groupAccount", "groupInterface", "groupPomodoroEnd", "groupDeadline", "groupTimer", "groupData"}) {
    ASSERT_TRUE(page->group(QLatin1String(g))) << g;
    EXPECT_FALSE(page->group(QLatin1String(g))->isOpen()) << g;
  }
  openGroup("groupPomodoroEnd");
  // isVisibleTo(body) checks a row's own shown or hidden state inside the open group body.
  QWidget* body = page->group(QStringLiteral("groupPomodoroEnd"))->findChild<QWidget*>("groupPomodoroEndBody");
  EXPECT_FALSE(find<QWidget>("forceFocusRow")->isVisibleTo(body));
  EXPECT_FALSE(find<QWidget>("reminderBellRow")->isVisibleTo(body));

  // Only the foreground alert style shows the focus and bell rows; the system style set above
  // hides them.
  choose("pomodoroNotifyModeCombo", "foreground");
  EXPECT_TRUE(find<QWidget>("forceFocusRow")->isVisibleTo(body));
  EXPECT_TRUE(find<QWidget>("reminderBellRow")->isVisibleTo(body));
  // The page changes the rows at once, but the store write finishes later, hence the wait.
  QM_WAIT_EQ(stored().pomodoroNotifyMode, QStringLiteral("foreground"));

  // Tapping the bell row outside its controls flips the bell.
  QTest::mouseClick(find<QWidget>("reminderBellRow"), Qt::LeftButton, {}, QPoint(4, 4));
  QM_WAIT_TRUE(stored().bellSoundEnabled);
  EXPECT_TRUE(find<QCheckBox>("reminderBellSwitch")->isChecked());
}

TEST_F(SettingsScreenTest, DaysDropDownsAndTheCustomDaysDialog) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    a.timeReminderDaysBefore = 3;
    a.dateOnlyReminderHour = 18;
    return a;
  });
  open();
  openGroup("groupDeadline");
  auto* timed = find<QComboBox>("timedDaysCombo");
  EXPECT_EQ(timed->currentText(), "3 days before");

  // No reminder disables the hour and keeps the stored hour.
  choose("dateOnlyDaysCombo", "-1");
  EXPECT_FALSE(find<QComboBox>("dateOnlyHourCombo")->isEnabled());
  QM_WAIT_EQ(stored().dateOnlyReminderDaysBefore, -1);
  // The hour keeps 18, set in the patch, although its combo is disabled.
  EXPECT_EQ(stored().dateOnlyReminderHour, 18);

  // Custom… opens the dialog with the stored count; 0 and 61 are refused, 60 is taken.
  choose("timedDaysCombo", "-2");
  QM_WAIT_TRUE(dialog("customDaysDialog"));
  QWidget* d = dialog("customDaysDialog");
  auto* field = d->findChild<QLineEdit*>("customDaysField");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "3");
  // Until the dialog is accepted, the combo still shows the stored three days.
  EXPECT_EQ(timed->currentText(), "3 days before");  // nothing chosen yet
  // The dialog refuses each of these: below 1, above 60, and not a number. It stays open, keeps
  // the text and sets the field's error property.
  for (const char* refused : {"0", "61", "x"}) {
    field->setText(refused);
    d->findChild<QPushButton*>("customDaysOk")->click();
    drainEvents();
    EXPECT_TRUE(d->isVisible()) << refused;
    EXPECT_EQ(field->text(), refused);
    EXPECT_TRUE(field->property("error").toBool());
  }
  // The refused entries left the in-memory settings untouched.
  EXPECT_EQ(current().timeReminderDaysBefore, 3);
  field->setText("60");
  d->findChild<QPushButton*>("customDaysOk")->click();
  QM_WAIT_EQ(stored().timeReminderDaysBefore, 60);
  EXPECT_EQ(timed->currentText(), "60 days before");
}

TEST_F(SettingsScreenTest, SlidersSwitchesAndPreviewsTakeEffectAtOnce) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    return a;
  });
  open();
  openGroup("groupTimer");
  auto* work = find<QSlider>("workDurationSlider");
  // The maximum is 60 minutes. The provider state and the value label change at once, and the
  // stored value follows.
  work->setValue(work->maximum());
  EXPECT_EQ(current().workDuration, 60);
  EXPECT_EQ(find<QLabel>("workDurationSliderValue")->text(), "60 min");
  QM_WAIT_EQ(stored().workDuration, 60);
  // The idle timer shows what Start will run.
  QM_WAIT_EQ(engine().state().displayTime(), QStringLiteral("60:00"));

  openGroup("groupInterface");
  find<QCheckBox>("autostartSwitch")->click();
  // The fake records each state it is asked to apply; one click asks for launch at login once,
  // with true.
  EXPECT_EQ(autostart.syncs, (QList<bool>{true}));
  QM_WAIT_TRUE(stored().autostart);

  auto* preview = find<QToolButton>("workBellPreview");
  EXPECT_EQ(preview->toolTip(), "Preview");
  // A preview plays "bell" and turns every preview button to Stop, not just the one clicked; a
  // second click stops it.
  preview->click();
  EXPECT_EQ(fakeAudio.previews, QStringList{"bell"});
  EXPECT_EQ(preview->toolTip(), "Stop");
  EXPECT_EQ(find<QToolButton>("reminderBellPreview")->toolTip(), "Stop");
  preview->click();
  EXPECT_EQ(preview->toolTip(), "Preview");
}

TEST_F(SettingsScreenTest, CompletionMessagesAreTrimmedCappedAndSummarised) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    a.workCompleteTitle = "Old";
    return a;
  });
  open();
  openGroup("groupTimer");
  auto edit = [&](const QString& title, const QString& body) {
    Q_EMIT find<ActionRow>("workMessageRow")->activated();
    QM_WAIT_TRUE(dialog("messageDialog"));
    QWidget* d = dialog("messageDialog");
    d->findChild<QLineEdit*>("messageTitleField")->setText(title);
    d->findChild<QLineEdit*>("messageBodyField")->setText(body);
    const QString counted = d->findChild<QLabel*>("messageTitleCounter")->text();
    d->findChild<QPushButton*>("messageOk")->click();
    drainEvents();
    return counted;
  };
  auto summary = [&] { return find<ElidedText>("workMessageRowSummary")->text(); };

  // A title and body of only whitespace are stored as no value, so the row summary shows the
  // default hint.
  edit("   ", " \t ");
  QM_WAIT_EQ(stored().workCompleteTitle, std::optional<QString>());
  EXPECT_EQ(stored().workCompleteBody, std::optional<QString>());
  EXPECT_EQ(summary(), "Leave blank to use the default");

  edit("Done", "");
  // Title only: the summary is the title.
  QM_WAIT_EQ(summary(), QStringLiteral("Done"));
  edit("", "Rest");
  // Body only: the missing title shows as a dash before the body.
  QM_WAIT_EQ(summary(), QStringLiteral("— / Rest"));

  // Forty-five emoji with a skin tone: the field keeps forty, the counter counts them once each.
  QString many;
  for (int i = 0; i < 45; ++i) many += QString::fromUtf8("👍🏽");
  // The counter is read before OK, while the field still holds its capped text.
  EXPECT_EQ(edit(many, "番茄熟了"), "40/40");
  QString forty;
  for (int i = 0; i < 40; ++i) forty += QString::fromUtf8("👍🏽");
  QM_WAIT_EQ(stored().workCompleteTitle, std::optional<QString>(forty));
  EXPECT_EQ(stored().workCompleteBody, std::optional<QString>("番茄熟了"));
}

// Starts in Chinese with two groups open, switches to English, and checks that titles, accessible
// names and value labels are redrawn without closing or opening any group.
TEST_F(SettingsScreenTest, SwitchingTheLanguageRedrawsInPlaceKeepingOpenGroups) {
  patchSettings([](AppSettings a) {
    a.locale = "zh";
    return a;
  });
  open();
  openGroup("groupInterface");
  openGroup("groupTimer");
  EXPECT_EQ(find<QLabel>("settingsTitle")->text(), "偏好设置");
  choose("languageCombo", "en");
  QM_WAIT_EQ(find<QLabel>("settingsTitle")->text(), QStringLiteral("Preferences"));
  EXPECT_EQ(page->group("groupInterface")->title(), "Interface & Display");
  EXPECT_TRUE(page->group("groupInterface")->isOpen());
  EXPECT_TRUE(page->group("groupTimer")->isOpen());
  EXPECT_FALSE(page->group("groupDeadline")->isOpen());
  EXPECT_EQ(find<QComboBox>("themeCombo")->accessibleName(), "Theme");
  EXPECT_EQ(find<QLabel>("workDurationSliderValue")->text(), "25 min");
  QM_WAIT_EQ(stored().locale, QStringLiteral("en"));
}

TEST_F(SettingsScreenTest, ExportAndBackupReportInThePagesLanguage) {
  patchSettings([](AppSettings a) {
    a.locale = "zh";
    return a;
  });
  open();
  // exportTo and backupTo are called directly here, without dialogs, and their results and notices
  // are checked.
  const QString out = dir.path() + QStringLiteral("/exports");
  EXPECT_TRUE(await(page->exportTo(ExportFormat::csv, out)));
  EXPECT_TRUE(QFile::exists(out + QStringLiteral("/tasks.csv")));
  // A CSV export writes three files, and the notice counts them in the page's language.
  EXPECT_TRUE(notices.last().startsWith(QStringLiteral("已导出 3 个文件（"))) << notices.last().toStdString();

  // The live database path is refused: false, with a notice in Chinese giving the reason.
  EXPECT_FALSE(await(page->backupTo(registry->dbProvider().path())));
  EXPECT_EQ(notices.last(), "这是 Quillmere 自己的数据文件，请另选位置");
  // A folder target takes the backup under the file name checked below.
  EXPECT_TRUE(await(page->backupTo(out)));
  EXPECT_TRUE(QFile::exists(out + QStringLiteral("/quillmere_db.sqlite")));
  EXPECT_TRUE(notices.last().startsWith(QStringLiteral("备份已保存到 ")));
}

// Each export and the backup through its dialogs: the path typed into the file dialog is written, and
// the page says what went where.
TEST_F(SettingsScreenTest, ExportAndBackUpWriteWhatTheFileDialogChoseAndSaySo) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    return a;
  });
  NewTaskOptions due;
  due.deadline = clock.now().addDays(1);
  await(registry->taskRepoProvider().create(QStringLiteral("file taxes"), due));
  await(registry->taskRepoProvider().create(QStringLiteral("someday"), {}));
  open();
  openGroup("groupData");
  const QString out = dir.path() + QStringLiteral("/out");
  // The CSV and JSON targets are folders, made beforehand.
  ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/csv")) && QDir().mkpath(out + QStringLiteral("/json")));
  // Notices print paths with native separators, so the expected texts convert them.
  auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
  struct Case {
    const char* button;
    const char* format;  // the format dialog's answer, if any
    const char* fileDialog;
    QString typed;
    QStringList written;
    QString notice;  // how the notice begins
  };
  // CSV writes three files into the folder and JSON writes one file into it. The calendar file
  // gets .ics appended. The backup notice is checked only up to the opening parenthesis.
  const Case cases[] = {
      {"exportButton",
       "exportFormatCsv",
       "exportFolderDialog",
       out + "/csv",
       {out + "/csv/tasks.csv", out + "/csv/pomodoro_sessions.csv", out + "/csv/session_attributions.csv"},
       "Exported 3 files (2 todos, 0 pomodoros, 0 attributions) to " + native(out + "/csv")},
      {"exportButton",
       "exportFormatJson",
       "exportFolderDialog",
       out + "/json",
       {out + "/json/quillmere-export.json"},
       "Exported 1 file (2 todos, 0 pomodoros, 0 attributions) to " + native(out + "/json/quillmere-export.json")},
      // The calendar file takes its suffix when none is typed.
      {"exportButton",
       "exportFormatCalendar",
       "exportCalendarDialog",
       out + "/due",
       {out + "/due.ics"},
       "Exported 1 todo to " + native(out + "/due.ics")},
      {"backupButton",
       nullptr,
       "backupFileDialog",
       out + "/copy.sqlite",
       {out + "/copy.sqlite"},
       "Backup saved to " + native(out + "/copy.sqlite") + " ("},
  };
  for (const Case& c : cases) {
    // The trace names the file dialog and the chosen format, so a failure shows which case it came
    // from.
    SCOPED_TRACE(c.fileDialog + std::string(" ") + (c.format ? c.format : ""));
    // Cleared so each case expects exactly one notice of its own.
    notices.clear();
    find<QPushButton>(c.button)->click();
    if (c.format) {
      QM_WAIT_TRUE(dialog("exportFormatDialog"));
      auto* answer = dialog("exportFormatDialog")->findChild<QPushButton*>(QLatin1String(c.format));
      ASSERT_TRUE(answer) << c.format;
      answer->click();
    }
    chooseInFileDialog(c.fileDialog, c.typed);
    QM_WAIT_EQ(notices.size(), 1);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices.first().startsWith(c.notice)) << notices.first().toStdString();
    // Every expected file exists and is non-empty.
    for (const QString& file : c.written) EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
    EXPECT_FALSE(dialog(c.fileDialog));
  }
  // No case was asked to confirm replacing a file.
  EXPECT_TRUE(messageBoxes.isEmpty());
}

// The backup's file dialog asks before replacing a file: "No" keeps the dialog open and the file as it
// was, and cancelling says nothing; "Yes" on the live store is refused with the reason, and the store
// stays as it was.
TEST_F(SettingsScreenTest, BackUpAsksBeforeReplacingAndSaysWhyItWroteNothing) {
  patchSettings([](AppSettings a) {
    a.locale = "en";
    return a;
  });
  // One active task; the last line checks it survives the refused backup.
  await(registry->taskRepoProvider().create(QStringLiteral("keep me"), {}));
  open();
  openGroup("groupData");
  // An existing file with known contents, so a "No" answer can be shown to leave it unchanged.
  const QString notes = dir.file(QStringLiteral("notes.txt"));
  {
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  find<QPushButton>("backupButton")->click();
  // Queued before the dialog is accepted, since that accept blocks inside the replace question.
  answerNextMessageBox(QMessageBox::No);
  chooseInFileDialog("backupFileDialog", notes);
  // After No, the question was asked once, the file dialog stays open, nothing is reported and the
  // file still reads "mine".
  EXPECT_EQ(messageBoxes.size(), 1);
  drainEvents();
  EXPECT_TRUE(dialog("backupFileDialog"));
  EXPECT_TRUE(notices.isEmpty());
  QFile f(notes);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "mine");
  auto* files = qobject_cast<QFileDialog*>(dialog("backupFileDialog"));
  ASSERT_TRUE(files);
  // Cancelling closes the dialog and the page reports nothing.
  files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
  drainEvents();
  EXPECT_FALSE(dialog("backupFileDialog"));
  EXPECT_TRUE(notices.isEmpty());

  find<QPushButton>("backupButton")->click();
  // Yes on the live database path: the question is still asked, giving two boxes in all. The page
  // then refuses with a notice and closes the dialog.
  answerNextMessageBox(QMessageBox::Yes);
  chooseInFileDialog("backupFileDialog", registry->dbProvider().path());
  EXPECT_EQ(messageBoxes.size(), 2);
  QM_WAIT_EQ(notices.size(), 1);
  EXPECT_EQ(notices.value(0), QStringLiteral("That is Quillmere's own data file; choose another place"));
  EXPECT_FALSE(dialog("backupFileDialog"));
  EXPECT_EQ(await(registry->taskRepoProvider().getAllActive()).size(), 1);
}

// The gear of the task list (or Ctrl+,) opens the page over the shell; Escape closes it. In a wide window the
// column keeps its width, centred.
TEST_F(SettingsScreenTest, TheGearOpensThePageAndEscapeClosesIt) {
  MainShell& s = showShell();
  auto* gear = s.findChild<QToolButton*>("settingsButton");
  ASSERT_TRUE(gear);
  gear->click();
  QM_WAIT_TRUE(s.settingsScreen() && s.settingsScreen()->isVisible());
  SettingsScreen* shown = s.settingsScreen();
  // The page covers the whole shell.
  EXPECT_EQ(shown->geometry(), s.rect());
  s.resize(1200, 760);
  drainEvents();
  auto* column = shown->findChild<QWidget*>("settingsColumn");
  QM_WAIT_EQ(shown->width(), 1200);
  // In a 1200-pixel window the column stays at most 640 wide and its centre is within 12 pixels of
  // the page's centre.
  EXPECT_LE(column->width(), 640);
  const int left = column->mapTo(shown, QPoint(0, 0)).x();
  EXPECT_NEAR(left + column->width() / 2, shown->width() / 2, 12);

  // After Escape closes the page, settingsScreen() returns null.
  QTest::keyClick(shown->findChild<QToolButton*>("settingsCloseButton"), Qt::Key_Escape);
  QM_WAIT_TRUE(!s.settingsScreen());

  // Ctrl+, opens it from the keyboard too.
  s.activateWindow();
  // The shortcut reaches the shell only while its window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  QTest::keyClick(&s, Qt::Key_Comma, Qt::ControlModifier);
  QM_WAIT_TRUE(s.settingsScreen() && s.settingsScreen()->isVisible());
}

// For each language and each theme, the page is reopened with every group open in a 420 × 1900
// host, grabbed and saved as settings_<mode>_<language>.png. The page is then closed and the host
// set back to 360 × 700 for the next round.
TEST_F(SettingsScreenTest, ScreenshotsInBothLanguagesAndThemes) {
  for (const char* language : {"en", "zh"}) {
    patchSettings([&](AppSettings a) {
      a.locale = language;
      a.timeReminderDaysBefore = 3;
      a.workCompleteTitle = "番茄熟了 🍅";
      a.workCompleteBody = "Time for a break — stretch, drink some water and look out of the window for a while";
      return a;
    });
    for (const char* mode : {"light", "dark"}) {
      // The theme is set before open(), so the page is built in that mode.
      theme->setMode(mode, false);
      open();
      for (CollapsibleGroup* g : page->findChildren<CollapsibleGroup*>()) g->setOpen(true, false);
      host->resize(420, 1900);
      drainEvents();
      const QImage image = page->grab().toImage();
      EXPECT_FALSE(image.isNull());
      image.save(test::screensDir() + QStringLiteral("/settings_%1_%2.png").arg(mode, language));
      page->closePage();
      drainEvents();
      host->resize(360, 700);
    }
  }
}

}  // namespace
}  // namespace qm
