/*
 * Formats dates and times through ICU skeletons for the two supported locales. A date is turned
 * into a UTC millisecond value that holds its wall-clock fields, and then formatted by a
 * SimpleDateFormat set to GMT, so no time-zone shift can move the day. Pattern generators and
 * formatters are created lazily and kept for the life of the process in one mutex-guarded cache.
 */
#include "l10n/date_formats.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace qm {

namespace {

// Julian day of 1970-01-01, the Unix epoch; 1970-01-02 is day 2440589, one day (86400000 ms) after
// it.
constexpr qint64 kUnixEpochJulianDay = 2440588;
constexpr double kMsecsPerDay = 86400000.0;

// Only the language part before the first "_" or "-" counts: "zh-Hant" maps to zh_CN, while "fr"
// throws. The returned pointers are string literals, valid for the life of the program.
const char* icuLocaleFor(const QString& languageCode) {
  auto language = languageCode;
  for (qsizetype i = 0; i < language.size(); ++i) {
    if (language.at(i) == u'_' || language.at(i) == u'-') {
      language.truncate(i);
      break;
    }
  }
  if (language == QLatin1String("en")) return "en_US";
  if (language == QLatin1String("zh")) return "zh_CN";
  throw std::invalid_argument(
      QStringLiteral("Unsupported locale \"%1\": dates are formatted for \"en\" and \"zh\" only")
          .arg(languageCode)
          .toStdString());
}

// The generator turns each skeleton into the locale's best pattern. The throw after the switch is
// reached only for a value outside the enum.
icu::UnicodeString skeletonText(DateSkeleton skeleton) {
  switch (skeleton) {
    case DateSkeleton::yMd:
      return icu::UnicodeString(u"yMd");
    case DateSkeleton::Md:
      return icu::UnicodeString(u"Md");
    case DateSkeleton::yMMMM:
      return icu::UnicodeString(u"yMMMM");
    case DateSkeleton::Hm:
      return icu::UnicodeString(u"Hm");
    case DateSkeleton::hm:
      return icu::UnicodeString(u"hm");
  }
  throw std::invalid_argument("unknown date skeleton");
}

void check(UErrorCode status, const char* what, const char* locale) {
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("ICU ") + what + " for " + locale + " failed: " + u_errorName(status));
}

// Building a pattern generator or a formatter costs far more than formatting, so both are built once
// per locale (and skeleton) and kept. ICU formatters are not safe for concurrent use, hence the lock.
class FormatterCache {
 public:
  // One lock covers the map lookups, the lazy creation and the format call, since all three touch
  // shared ICU objects.
  QString format(const char* locale, DateSkeleton skeleton, UDate wallClock) {
    std::lock_guard lock(mutex_);
    icu::UnicodeString text;
    formatter(locale, skeleton).format(wallClock, text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
  }

 private:
  // Entries are never removed and std::map nodes do not move, so the returned reference stays
  // valid after later insertions.
  icu::SimpleDateFormat& formatter(const char* locale, DateSkeleton skeleton) {
    // The key copies the locale text, so the cache does not depend on the caller's pointer.
    auto key = std::make_pair(std::string(locale), skeleton);
    if (auto it = formatters_.find(key); it != formatters_.end()) return *it->second;

    UErrorCode status = U_ZERO_ERROR;
    const auto pattern = generator(locale).getBestPattern(skeletonText(skeleton), status);
    check(status, "date pattern", locale);
    // Construction reuses the same status, which check() has just confirmed is not a failure.
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, icu::Locale(locale), status);
    check(status, "date formatter", locale);
    // Callers pass wall-clock fields encoded as if they were UTC; formatting in GMT writes them back
    // unchanged, whatever zone ICU would otherwise assume.
    formatter->setTimeZone(*icu::TimeZone::getGMT());
    return *formatters_.emplace(std::move(key), std::move(formatter)).first->second;
  }

  icu::DateTimePatternGenerator& generator(const char* locale) {
    // Generators are shared by every skeleton of a locale; the const char* key is converted to
    // std::string for the lookup and the insert.
    if (auto it = generators_.find(locale); it != generators_.end()) return *it->second;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale), status));
    check(status, "date pattern generator", locale);
    return *generators_.emplace(locale, std::move(generator)).first->second;
  }

  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators_;
  std::map<std::pair<std::string, DateSkeleton>, std::unique_ptr<icu::SimpleDateFormat>> formatters_;
};

FormatterCache& cache() {
  // A function-local static is initialized exactly once even with concurrent first calls.
  static FormatterCache instance;
  return instance;
}

// The calendar fields of a date and a time of day as the matching UTC instant.
UDate wallClock(const QDate& date, int msecsSinceStartOfDay) {
  // For example, 1970-01-02 at 09:05 gives (2440589 − 2440588) × 86400000 + 32700000 = 119100000
  // ms.
  return static_cast<double>(date.toJulianDay() - kUnixEpochJulianDay) * kMsecsPerDay + msecsSinceStartOfDay;
}

}  // namespace

QString formatDate(const QDate& date, DateSkeleton skeleton, const QString& languageCode) {
  const auto* locale = icuLocaleFor(languageCode);
  // The language is resolved before the validity test, so an unsupported code throws even for an
  // invalid date.
  if (!date.isValid()) return {};
  return cache().format(locale, skeleton, wallClock(date, 0));
}

QString formatDateTime(const QDateTime& dateTime, DateSkeleton skeleton, const QString& languageCode) {
  const auto* locale = icuLocaleFor(languageCode);
  if (!dateTime.isValid()) return {};
  // date() and time() are read in the value's own time spec, with no conversion, so the printed
  // fields match the stored ones.
  return cache().format(locale, skeleton, wallClock(dateTime.date(), dateTime.time().msecsSinceStartOfDay()));
}

}  // namespace qm
