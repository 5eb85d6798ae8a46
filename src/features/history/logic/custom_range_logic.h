#pragma once

// The rules of the custom-range pickers: first values, what the drop-downs offer and when a pick is
// valid. The dialogs only show these.

#include "features/history/logic/history_logic.h"

#include <QDate>
#include <QList>

namespace qm::history {

inline constexpr int kFirstPickYear = 2000;

struct YearMonthPick {
  int fromY = 0, fromM = 1, toY = 0, toM = 1;
  bool operator==(const YearMonthPick&) const = default;
};

// Year grain: January of two years ago to January of this year; month grain: January to this month.
YearMonthPick initialPick(CustomGrain grain, const QDate& today);
// 2000 to this year.
QList<int> yearsOffered(const QDate& today);
// 1..12, or 1..this month for this year.
QList<int> monthsOffered(int year, const QDate& today);
// A month no longer offered for `year` becomes its last month offered.
int clampMonth(int year, int month, const QDate& today);
// End not before start, by month for grain month and by year for grain year.
bool isValidPick(CustomGrain grain, const YearMonthPick& pick);
CustomRange rangeOf(CustomGrain grain, const YearMonthPick& pick);
// The day picker: the week up to today, bounded by January 1, 2000 and today.
CustomRange initialDayRange(const QDate& today);

}  // namespace qm::history
