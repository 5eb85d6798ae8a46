/*
 * Checks date and time formatting by skeleton for the en and zh languages. The fields written are
 * the ones the value itself holds, whatever zone the process is running in. An invalid date gives
 * an empty string, while an unsupported language throws an error that quotes its name.
 */
#include "l10n/date_formats.h"

#include "support/env.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qm {
namespace {

TEST(DateFormats, SkeletonsInBothLanguages) {
  struct Case {
    DateSkeleton skeleton;
    const char* en;
    const char* zh;
  };
  const Case cases[] = {
      {DateSkeleton::yMd, "3/7/2026", "2026/3/7"},
      {DateSkeleton::Md, "3/7", "3/7"},
      {DateSkeleton::yMMMM, "March 2026", "2026年3月"},
      {DateSkeleton::Hm, "09:05", "09:05"},
  };
  // A UTC value, so the expected fields do not depend on the machine's zone.
  const QDateTime at(QDate(2026, 3, 7), QTime(9, 5), Qt::UTC);
  for (const auto& c : cases) {
    EXPECT_EQ(formatDateTime(at, c.skeleton, QStringLiteral("en")), QString::fromUtf8(c.en));
    EXPECT_EQ(formatDateTime(at, c.skeleton, QStringLiteral("zh")), QString::fromUtf8(c.zh));
  }
  // A language code with a region suffix is accepted.
  EXPECT_EQ(formatDate(QDate(2026, 12, 31), DateSkeleton::yMd, QStringLiteral("zh_CN")), QStringLiteral("2026/12/31"));
  // Adding eight hours to the UTC value shows 17:05. The hour is printed as the value holds it,
  // with no conversion to the local zone.
  EXPECT_EQ(formatDateTime(at.addSecs(8 * 3600), DateSkeleton::Hm, QStringLiteral("en")), QStringLiteral("17:05"));
}

// The fields are written as the value holds them, whatever the machine's zone: a local time stays that
// local time, and a date-only deadline (UTC midnight) keeps its calendar date west of Greenwich.
TEST(DateFormats, WritesTheFieldsTheValueHolds) {
  for (const char* tz : {"UTC", "America/Los_Angeles", "Asia/Shanghai"}) {
    // Each iteration runs under a different process time zone set through the test helper.
    test::ScopedTimeZone zone(tz);
    const QDateTime local(QDate(2026, 3, 7), QTime(23, 30));
    EXPECT_EQ(formatDateTime(local, DateSkeleton::yMd, QStringLiteral("en")), QStringLiteral("3/7/2026")) << tz;
    EXPECT_EQ(formatDateTime(local, DateSkeleton::Hm, QStringLiteral("zh")), QStringLiteral("23:30")) << tz;

    const QDateTime dateOnly(QDate(2026, 3, 7), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(formatDateTime(dateOnly, DateSkeleton::Md, QStringLiteral("en")), QStringLiteral("3/7")) << tz;
    EXPECT_EQ(formatDate(QDate(2026, 3, 8), DateSkeleton::Md, QStringLiteral("zh")), QStringLiteral("3/8")) << tz;
  }
}

TEST(DateFormats, BadInput) {
  // Invalid dates return an empty string rather than throwing, while an unsupported language
  // throws even when the date is valid.
  EXPECT_EQ(formatDate(QDate(), DateSkeleton::yMd, QStringLiteral("en")), QString());
  EXPECT_EQ(formatDateTime(QDateTime(), DateSkeleton::Hm, QStringLiteral("zh")), QString());
  try {
    formatDate(QDate(2026, 3, 7), DateSkeleton::yMd, QStringLiteral("de"));
    ADD_FAILURE() << "no error for an unsupported language";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("\"de\""), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace qm
