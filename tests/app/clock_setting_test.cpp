// The 12-hour setting reaches every time of day the application shows, in both languages: the task
// rows and their reminders, the task editor's schedule, the reminder hours of the settings page, the
// pomodoro details of the history, and the clock the registry publishes for the schedule sheet.

#include "core/widgets/snack_bar.h"
#include "features/history/history_dialogs.h"
#include "features/settings/settings_screen.h"
#include "features/tasks/task_edit_sheet.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_list_screen.h"
#include "features/tasks/task_list_view.h"
#include "features/tasks/task_row_delegate.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"
#include "support/desktop_fakes.h"
#include "task_app_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {
namespace {

using test::await;
using test::waitUntil;

class ClockSettingTest : public test::TaskAppFixture {
 protected:
  void setClock(const char* language, bool twelveHour) {
    await(registry->settingsProvider().patch([&](AppSettings s) {
      s.locale = QString::fromLatin1(language);
      s.use12HourFormat = twelveHour;
      return s;
    }));
    test::drainEvents();
  }
  // The texts of a row's second line: deadline, reminder.
  QStringList metaTexts(TaskListScreen& screen, const QString& id) {
    TaskListView& view = *screen.view();
    TaskListModel& model = *screen.model();
    const int row = model.rowOf(id);
    if (row < 0) return {};
    const TaskRow& r = model.row(row);
    const QRect rect = view.visualRect(model.index(row));
    const RowGeometry g = view.rowDelegate()->geometry(rect, r);
    QStringList texts;
    for (const auto& item : view.rowDelegate()->metaItems(g.secondLine, r)) texts << item.text;
    return texts;
  }
};

TEST_F(ClockSettingTest, EveryTimeOfDayFollowsTheTwelveHourSettingInBothLanguages) {
  NewTaskOptions o;
  o.deadline = QDateTime(QDate(2025, 6, 20), QTime(18, 0), Qt::LocalTime);
  o.reminderAt = QDateTime(QDate(2025, 6, 20), QTime(17, 30), Qt::LocalTime);
  const Task report = create("Report", o);
  waitForList(1);
  auto* layout = new QVBoxLayout(&window);
  auto* screen = new TaskListScreen(*registry, theme, *snacks, &window);
  layout->addWidget(screen);
  showWindow();
  test::FakeAutostart autostart;
  test::FakeAudio audio;
  QWidget host;
  host.resize(360, 700);
  auto* settings = new SettingsScreen(*registry, theme, SettingsServices{&autostart, &audio, nullptr}, &host);
  PomodoroSession session;
  session.id = QStringLiteral("s1");
  session.type = QStringLiteral("work");
  session.status = QStringLiteral("completed");
  session.startedAt = QDateTime(QDate(2025, 6, 18), QTime(21, 5), Qt::LocalTime);
  session.endedAt = QDateTime(QDate(2025, 6, 18), QTime(21, 30), Qt::LocalTime);
  session.durationMinutes = 25;

  struct Case {
    const char* language;
    bool twelveHour;
    const char* deadline;  // the row, and the editor's schedule summary
    const char* reminder;
    const char* nineOClock;  // the settings page's first reminder hour
    const char* session;     // the pomodoro details' start and end
  };
  const Case cases[] = {
      {"en", false, "06/20 18:00", "Same day 17:30", "09:00", "21:05 – 21:30"},
      {"en", true, "06/20 6:00 PM", "Same day 5:30 PM", "9:00 AM", "9:05 PM – 9:30 PM"},
      {"zh", false, "06/20 18:00", "当天 17:30", "09:00", "21:05 – 21:30"},
      {"zh", true, "06/20 下午 6:00", "当天 下午 5:30", "上午 9:00", "下午 9:05 – 下午 9:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.twelveHour ? " 12-hour" : " 24-hour"));
    setClock(c.language, c.twelveHour);
    const QStringList expectedRow{QString::fromUtf8(c.deadline), QString::fromUtf8(c.reminder)};
    EXPECT_TRUE(waitUntil([&] { return metaTexts(*screen, report.id) == expectedRow; }))
        << metaTexts(*screen, report.id).join(" | ").toStdString();

    TaskEditSheet editor(*registry, report, std::nullopt, std::nullopt);
    auto* summary = editor.findChild<QLabel*>(QStringLiteral("scheduleSummary"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), QString::fromUtf8(c.deadline));

    auto* hour = settings->findChild<QComboBox*>(QStringLiteral("dateOnlyHourCombo"));
    ASSERT_TRUE(hour);
    EXPECT_EQ(hour->itemText(0), QString::fromUtf8(c.nineOClock));

    history::PomodoroDetailDialog details(&window, registry->stringsProvider(), session, {}, {});
    auto* time = details.findChild<QLabel*>(QStringLiteral("detailTime"));
    ASSERT_TRUE(time);
    EXPECT_TRUE(time->text().endsWith(QString::fromUtf8(c.session))) << time->text().toStdString();

    // The schedule sheet and its time picker read the published clock.
    EXPECT_EQ(currentTimeOfDayFormat(), (TimeOfDayFormat{c.twelveHour, QString::fromLatin1(c.language)}));
  }
}

}  // namespace
}  // namespace qm
