#pragma once

// The date and time pickers, shown as bottom sheets over whatever asked (the schedule sheet, the task
// editor) with the look of every sheet: a title, the picker, and Cancel and OK in the theme's buttons.
// Escape, Cancel or the backdrop give nothing; OK (or Enter in the time field) gives the value.
//
// The date picker is a month calendar on which the days outside its range are drawn faint and cannot
// be picked. The time picker is one field: digits typed, the arrow keys or the mouse wheel over the
// hour or the minute change them; it reads in the same 12- or 24-hour form as the time row of the
// schedule sheet (formatTimeOfDay). Object names: "datePickerSheet", "datePickerCalendar",
// "timePickerSheet", "timePickerEdit", "pickerTitle", "pickerOk", "pickerCancel".

#include <QDate>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QCalendarWidget;
class QWidget;

namespace qm {

class AppLocalizations;

// A month grid in the theme's colours and painted arrows, in the language's locale and with its week
// start (Sunday in English, Monday in Chinese); days outside the range are faint and cannot be picked.
// Also the popup of the history's date fields.
QCalendarWidget* makeCalendar(bool chinese, QWidget* parent = nullptr);

// Offers first..last (widened to include `start`) and opens on `start`.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate start, QDate first, QDate last,
                                           std::shared_ptr<const AppLocalizations> strings);
// Opens on `start` (seconds dropped).
QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, QTime start,
                                           std::shared_ptr<const AppLocalizations> strings);

}  // namespace qm
