/*
 * Small rules behind the range pickers. clampMonth builds on monthsOffered, so when a change of
 * year drops the picked month, the pick falls back to that year's last offered month.
 */
#include "features/history/logic/custom_range_logic.h"

#include <algorithm>

namespace qm::history {

YearMonthPick initialPick(CustomGrain grain, const QDate& today) {
  if (grain == CustomGrain::Year) return {today.year() - 2, 1, today.year(), 1};
  return {today.year(), 1, today.year(), today.month()};
}

QList<int> yearsOffered(const QDate& today) {
  QList<int> out;
  for (int y = kFirstPickYear; y <= today.year(); ++y) out.append(y);
  return out;
}

QList<int> monthsOffered(int year, const QDate& today) {
  QList<int> out;
  // Any year at or after today's year offers months only up to today's month: in May of this year,
  // 1..5.
  const int last = year >= today.year() ? today.month() : 12;
  for (int m = 1; m <= last; ++m) out.append(m);
  return out;
}

int clampMonth(int year, int month, const QDate& today) {
  const QList<int> offered = monthsOffered(year, today);
  // offered always holds at least month 1, because today's month is at least 1, so last() has an
  // element.
  return offered.contains(month) ? month : offered.last();
}

bool isValidPick(CustomGrain grain, const YearMonthPick& p) {
  if (grain == CustomGrain::Year) return p.toY >= p.fromY;
  // Compares months as one count, year × 12 + month: March 2024 (24291) comes after December 2023
  // (24288).
  return p.toY * 12 + p.toM >= p.fromY * 12 + p.fromM;
}

CustomRange rangeOf(CustomGrain grain, const YearMonthPick& p) {
  if (grain == CustomGrain::Year) return {grain, QDate(p.fromY, 1, 1), QDate(p.toY, 1, 1)};
  return {grain, QDate(p.fromY, p.fromM, 1), QDate(p.toY, p.toM, 1)};
}

CustomRange initialDayRange(const QDate& today) {
  return {CustomGrain::Day, std::max(today.addDays(-7), QDate(kFirstPickYear, 1, 1)), today};
}

}  // namespace qm::history
