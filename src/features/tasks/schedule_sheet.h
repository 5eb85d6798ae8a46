#pragma once

// ScheduleSheet: the bottom sheet that sets a task's deadline and repeat rule. One-off mode shows a
// month calendar; repeat mode shows the repeat chips (daily, weekly with weekday chips, monthly with
// day chips, yearly). Both have the all-day switch and the time of day; repeat mode adds how the
// series ends (never, after N times, on a date). OK returns the result; Cancel, the close icon, Escape
// or the backdrop return nothing.

#include "features/tasks/picker_sheets.h"
#include "features/tasks/schedule_logic.h"

#include <QDate>
#include <QMetaType>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qm {

class AppLocalizations;

class ScheduleSheet final : public QWidget {
  Q_OBJECT
 public:
  ScheduleSheet(const schedule::ScheduleInput& input, std::shared_ptr<const AppLocalizations> strings,
                const QDate& today, QWidget* parent = nullptr);

  // Opens the sheet over `window` and resolves with the confirmed result, or nothing.
  static QCoro::Task<std::optional<schedule::ScheduleResult>> show(QWidget* window, schedule::ScheduleInput input,
                                                                   std::shared_ptr<const AppLocalizations> strings,
                                                                   QDate today);

  const schedule::ScheduleState& state() const { return state_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void refresh();
  QCoro::Task<> chooseTime();
  QCoro::Task<> chooseEndDate();
  void confirm();

  schedule::ScheduleState state_;
  std::shared_ptr<const AppLocalizations> strings_;
  QDate today_;
  bool zh_ = false;

  QPushButton* oneOffMode_ = nullptr;
  QPushButton* repeatMode_ = nullptr;
  QWidget* oneOffBody_ = nullptr;
  QCalendarWidget* calendar_ = nullptr;
  QWidget* repeatBody_ = nullptr;
  QList<QPushButton*> typeChips_;
  QWidget* weekdayBox_ = nullptr;
  QList<QPushButton*> weekdayChips_;
  QWidget* monthDayBox_ = nullptr;
  QList<QPushButton*> monthDayChips_;
  QCheckBox* allDay_ = nullptr;
  QWidget* timeRow_ = nullptr;
  QPushButton* timeButton_ = nullptr;
  QWidget* endSection_ = nullptr;
  QRadioButton* endNever_ = nullptr;
  QRadioButton* endCount_ = nullptr;
  QRadioButton* endDate_ = nullptr;
  QLineEdit* endCountField_ = nullptr;
  QPushButton* endDateButton_ = nullptr;
  QLabel* endDateError_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

}  // namespace qm

Q_DECLARE_METATYPE(qm::schedule::ScheduleResult)
