/*
 * Selects a string table by language. A code or a locale is reduced to its language subtag,
 * matched against English and Chinese, and answered with a new shared instance of that table. Any
 * other language throws invalid_argument quoting the name the caller gave, not the reduced subtag.
 */
#include "l10n/app_localizations.h"

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_zh.h"

#include <stdexcept>
#include <utility>

namespace qm {

namespace {

// nameForError is used only in the message, so a caller passing "fr_FR" sees "fr_FR" reported, not
// "fr".
std::shared_ptr<const AppLocalizations> tableFor(const QString& language, const QString& nameForError) {
  if (language == QLatin1String("en")) return std::make_shared<const AppLocalizationsEn>();
  if (language == QLatin1String("zh")) return std::make_shared<const AppLocalizationsZh>();
  throw std::invalid_argument(
      QStringLiteral("Unsupported locale \"%1\": string tables exist for \"en\" and \"zh\" only")
          .arg(nameForError)
          .toStdString());
}

// The language subtag of a tag such as "zh", "zh_CN" or "en-US".
QString languageOf(const QString& code) {
  // The first '_' or '-' ends the subtag, so "en-US" gives "en". A code with neither separator is
  // returned whole.
  for (qsizetype i = 0; i < code.size(); ++i)
    if (code.at(i) == u'_' || code.at(i) == u'-') return code.left(i);
  return code;
}

}  // namespace

AppLocalizations::AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {}

std::shared_ptr<const AppLocalizations> appStringsFor(const QString& code) {
  return tableFor(languageOf(code), code);
}

std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QLocale& locale) {
  return tableFor(QLocale::languageToCode(locale.language()), locale.name());
}

bool isSupportedLocale(const QLocale& locale) {
  const auto language = QLocale::languageToCode(locale.language());
  // Matches the same two languages as tableFor, so a locale accepted here never throws in
  // lookupAppLocalizations.
  return language == QLatin1String("en") || language == QLatin1String("zh");
}

QList<QLocale> supportedLocales() {
  return {QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::English, QLocale::UnitedStates)};
}

}  // namespace qm
