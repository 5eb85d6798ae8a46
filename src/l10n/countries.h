#pragma once

// Countries and regions by ISO 3166-1 alpha-2 code: flags, localized names (ICU) and a guess from
// the system locale.

#include <QList>
#include <QString>

#include <optional>

namespace qm {

// Two regional indicator symbols for a two-letter code (case ignored); empty for anything else.
QString countryFlagEmoji(const std::optional<QString>& code);

// The region of a locale name such as "zh_CN.UTF-8": the first "_" followed by two capital letters.
std::optional<QString> countryFromLocaleName(const QString& localeName);
// countryFromLocaleName of the platform's locale (LC_ALL, LC_MESSAGES, LANG, then Qt's system locale).
std::optional<QString> guessCountryFromLocale();

struct CountryEntry {
  QString code;  // upper case
  QString name;  // in the asked language; the code itself when ICU knows no name
};

// The name of a code in `language` ("en" or "zh"); the code when unknown.
QString countryDisplayName(const QString& code, const QString& language);
// Every ISO 3166-1 alpha-2 country ICU knows, named and sorted by `language`'s collation.
QList<CountryEntry> countriesFor(const QString& language);

}  // namespace qm
