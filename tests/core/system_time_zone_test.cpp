/*
 * Tests SystemTimeZonePin. With TZ unset, the pin should point TZ at the zone file, keep every
 * local time text the same and pick up a changed file on reload(). A TZ the user has set must be
 * left as it is. TzRestore saves TZ when it is built and puts it back when it is destroyed, so no
 * test leaks its zone into the next one.
 */
#include "core/services/system_time_zone.h"

#include "support/env.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <ctime>

namespace qm {
namespace {

// Restores TZ (set or unset) after the test.
class TzRestore {
 public:
  TzRestore() : had_(qEnvironmentVariableIsSet("TZ")), value_(qgetenv("TZ")) {}
  ~TzRestore() {
    if (had_)
      qputenv("TZ", value_);
    else
      qunsetenv("TZ");
    // The C library rereads TZ only on tzset(), so without this call later code would keep this
    // test's zone.
    tzset();
  }

 private:
  bool had_;
  QByteArray value_;
};

QList<QString> localTexts() {
  QList<QString> out;
  // Fixed instants from the epoch to 2027, so a wrong offset on any of these dates changes the
  // compared texts.
  for (qint64 s : {0LL, 1'741'132'800LL, 1'762'000'000LL, 1'800'000'000LL})
    out << QDateTime::fromSecsSinceEpoch(s).toString(Qt::ISODate);
  return out;
}

TEST(TimeZonePin, PinsAnUnsetZoneWithoutChangingLocalTimesAndReloadsOnDemand) {
  TzRestore restore;
  test::TempDataDir dir;
  const QString zone = dir.file(QStringLiteral("localtime"));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/zoneinfo/Asia/Shanghai"), zone));

  // The ":" prefix makes TZ name a zone file path, so the expected texts come from exactly the
  // setting the pin is meant to install.
  qputenv("TZ", QByteArray(":") + zone.toLocal8Bit());
  tzset();
  const QList<QString> expected = localTexts();
  qunsetenv("TZ");
  tzset();

  SystemTimeZonePin pin(nullptr, zone);
  ASSERT_TRUE(pin.pinned());
  EXPECT_EQ(qgetenv("TZ"), QByteArray(":") + zone.toLocal8Bit());
  EXPECT_EQ(localTexts(), expected);

  // The system zone changes: after a reload the new zone applies.
  ASSERT_TRUE(QFile::remove(zone));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/zoneinfo/America/Los_Angeles"), zone));
  pin.reload();
  // The epoch is 16:00 the day before at UTC-8 in Los Angeles, while Shanghai would give 08:00, so
  // this shows that reload() reread the replaced file.
  EXPECT_EQ(QDateTime::fromSecsSinceEpoch(0).toString(Qt::ISODate), QStringLiteral("1969-12-31T16:00:00"));
}

TEST(TimeZonePin, LeavesAZoneChosenByTheUserAlone) {
  TzRestore restore;
  qputenv("TZ", "Europe/Berlin");
  tzset();
  SystemTimeZonePin pin;
  EXPECT_FALSE(pin.pinned());
  EXPECT_EQ(qgetenv("TZ"), QByteArray("Europe/Berlin"));
}

}  // namespace
}  // namespace qm
