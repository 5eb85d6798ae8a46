/*
 * Maps ISO 3166-1 alpha-2 codes to flag emoji and to ICU country names, and guesses the user's
 * region from locale settings. countriesFor walks ICU's code list and names each code through
 * countryDisplayName. It then sorts the list with the language's ICU collator, or by plain QString
 * order when no collator can be created.
 */
#include "l10n/countries.h"

#include <QLocale>
#include <QRegularExpression>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace qm {

namespace {

// Only the exact string "zh" selects Chinese; "zh_CN" or any other value gets US English.
icu::Locale icuLocale(const QString& language) {
  return language == QStringLiteral("zh") ? icu::Locale("zh", "CN") : icu::Locale("en", "US");
}

QString fromIcu(const icu::UnicodeString& s) {
  // QChar and ICU's char16_t are both UTF-16 code units, so the buffer is copied unit for unit;
  // length() counts units, not characters.
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

}  // namespace

QString countryFlagEmoji(const std::optional<QString>& code) {
  if (!code || code->size() != 2) return {};
  const QString upper = code->toUpper();
  QString flag;
  for (QChar c : upper) {
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return {};
    // 127397 is the distance from 'A' (0x41) to U+1F1E6, the regional indicator A. For example,
    // "cn" becomes 'C' 0x43 → U+1F1E8 and 'N' 0x4E → U+1F1F3, each appended as a surrogate pair.
    const char32_t point = char32_t(c.unicode()) + 127397;
    flag += QString::fromUcs4(&point, 1);
  }
  return flag;
}

std::optional<QString> countryFromLocaleName(const QString& localeName) {
  // Static, so the pattern is compiled once; it takes the first "_" followed by two capitals, so
  // "zh_CN.UTF-8" gives "CN" and "en_us" gives nothing.
  static const QRegularExpression region(QStringLiteral("_([A-Z]{2})"));
  const QRegularExpressionMatch m = region.match(localeName);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1);
}

std::optional<QString> guessCountryFromLocale() {
  // The first non-empty variable decides: LANG=C returns nullopt without falling through to Qt's
  // system locale.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return countryFromLocaleName(value);
  }
  return countryFromLocaleName(QLocale::system().name());
}

QString countryDisplayName(const QString& code, const QString& language) {
  const QByteArray region = code.toUpper().toLatin1();
  icu::UnicodeString name;
  icu::Locale("", region.constData()).getDisplayCountry(icuLocale(language), name);
  const QString text = fromIcu(name);
  // ICU echoes the region code when it knows no name; both that and an empty result fall back to
  // the upper-cased code.
  return text.isEmpty() || text == QString::fromLatin1(region) ? code.toUpper() : text;
}

QList<CountryEntry> countriesFor(const QString& language) {
  QList<CountryEntry> out;
  for (const char* const* c = icu::Locale::getISOCountries(); *c; ++c) {
    const QString code = QString::fromLatin1(*c);
    out.append(CountryEntry{code, countryDisplayName(code, language)});
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icuLocale(language), status));
  if (U_FAILURE(status) || !collator) {
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
  }
  // Each comparison wraps both names as ICU strings; the status is not checked, so a failed
  // compare counts as "not less".
  std::sort(out.begin(), out.end(), [&collator](const CountryEntry& a, const CountryEntry& b) {
    UErrorCode s = U_ZERO_ERROR;
    const icu::UnicodeString l(reinterpret_cast<const char16_t*>(a.name.utf16()), int32_t(a.name.size()));
    const icu::UnicodeString r(reinterpret_cast<const char16_t*>(b.name.utf16()), int32_t(b.name.size()));
    return collator->compare(l, r, s) == UCOL_LESS;
  });
  return out;
}

}  // namespace qm
