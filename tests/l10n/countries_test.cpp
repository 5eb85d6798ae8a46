/*
 * Checks the country helpers. Regional-indicator flags are built from two-letter codes, a region
 * is taken from a POSIX-style locale name, and country names are shown in en or zh, with full
 * lists sorted by that language's collation.
 */
#include "l10n/countries.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Countries, FlagEmoji) {
  const QString cn = QString::fromUtf8("🇨🇳");
  // The code is accepted in either case.
  EXPECT_EQ(countryFlagEmoji(QStringLiteral("cn")), cn);
  EXPECT_EQ(countryFlagEmoji(QStringLiteral("CN")), cn);
  // Only exactly two ASCII letters give a flag. A digit, wrong length, empty input, a non-ASCII
  // letter and nullopt all give an empty string.
  for (const QString& bad : {QStringLiteral("C1"), QString(), QStringLiteral("CHN"), QStringLiteral("Ä1")}) {
    EXPECT_EQ(countryFlagEmoji(bad), QString()) << bad.toStdString();
  }
  EXPECT_EQ(countryFlagEmoji(std::nullopt), QString());
}

TEST(Countries, RegionFromLocaleName) {
  // The region is the part after the underscore, with the encoding suffix dropped. A lowercase
  // region or a name without one gives nullopt.
  EXPECT_EQ(countryFromLocaleName(QStringLiteral("zh_CN.UTF-8")), std::optional<QString>(QStringLiteral("CN")));
  EXPECT_EQ(countryFromLocaleName(QStringLiteral("en_US")), std::optional<QString>(QStringLiteral("US")));
  EXPECT_EQ(countryFromLocaleName(QStringLiteral("C.UTF-8")), std::nullopt);
  EXPECT_EQ(countryFromLocaleName(QStringLiteral("en_us")), std::nullopt);
}

TEST(Countries, NamesInEachLanguageSortedByItsCollation) {
  EXPECT_EQ(countryDisplayName(QStringLiteral("cn"), QStringLiteral("zh")), QString::fromUtf8("中国"));
  EXPECT_EQ(countryDisplayName(QStringLiteral("DE"), QStringLiteral("en")), QStringLiteral("Germany"));
  // An unknown code falls back to the code itself.
  EXPECT_EQ(countryDisplayName(QStringLiteral("XQ"), QStringLiteral("en")), QStringLiteral("XQ"));
  for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
    const QList<CountryEntry> list = countriesFor(language);
    // Both lists must hold over 200 entries.
    ASSERT_GT(list.size(), 200);
    const bool hasNz = std::any_of(list.begin(), list.end(), [](const auto& e) { return e.code == "NZ"; });
    EXPECT_TRUE(hasNz);
  }
  const QList<CountryEntry> en = countriesFor(QStringLiteral("en"));
  EXPECT_EQ(en.front().code, QStringLiteral("AF"));  // Afghanistan, then Åland Islands by collation
  EXPECT_EQ(en.at(1).code, QStringLiteral("AX"));
}

}  // namespace
}  // namespace qm
