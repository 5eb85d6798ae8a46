// The settings page's rules, without a window.

#include "features/settings/settings_logic.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace settings_logic;

TEST(SettingsLogic, DaysDropDownOffersACustomCountOnlyWhileOneIsStored) {
  const auto en = appStringsFor(QStringLiteral("en"));
  struct Case {
    int stored;
    QStringList labels;
    int selected;
  };
  const QStringList fixed = {"No reminder", "Same day", "1 day before", "1 week before"};
  const Case cases[] = {
      {-1, fixed + QStringList{"Custom…"}, 0},
      {7, fixed + QStringList{"Custom…"}, 3},
      {3, fixed + QStringList{"3 days before", "Custom…"}, 4},
      {60, fixed + QStringList{"60 days before", "Custom…"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A stored -1 selects the first entry and 7 selects index 3, because entryIndex matches the
    // stored number as text. 3 and 60 are not fixed entries, so each gets its own entry just
    // before the custom one, at index 4.
    const QList<Entry> entries = daysEntries(c.stored, *en);
    QStringList labels;
    for (const Entry& e : entries) labels << e.label;
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(entryIndex(entries, QString::number(c.stored)), c.selected);
    EXPECT_EQ(entries.last().value, QString::number(kCustomDaysEntry));
  }
  // Only a count that has its own entry (3 here) is offered again in the custom field; a fixed
  // choice (7) or no reminder (-1) prefills 1.
  EXPECT_EQ(customDaysPrefill(3), 3);
  EXPECT_EQ(customDaysPrefill(7), 1);
  EXPECT_EQ(customDaysPrefill(-1), 1);
  // -1 turns the reminder detail off, while 0 (same day) keeps it on.
  EXPECT_FALSE(reminderDetailEnabled(-1));
  EXPECT_TRUE(reminderDetailEnabled(0));
}

TEST(SettingsLogic, CustomDaysAcceptOnlyAWholeNumberFromOneToSixty) {
  // Surrounding spaces and leading zeros are accepted. Signs, decimals, inner spaces, empty or
  // blank text, letters, a non-ASCII digit and a number too large for an int are all refused.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"1", 1},      {"60", 60},          {" 14 ", 14},       {"007", 7},          {"0", std::nullopt},
      {"61", std::nullopt}, {"-3", std::nullopt}, {"+3", std::nullopt}, {"3.0", std::nullopt},
      {"1 0", std::nullopt}, {"", std::nullopt},   {"  ", std::nullopt}, {"abc", std::nullopt},
      {"٣", std::nullopt},  {"99999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parseCustomDays(QString::fromUtf8(text)), expected) << text;
  }
}

TEST(SettingsLogic, MessageSummaryForms) {
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  using Opt = std::optional<QString>;
  EXPECT_EQ(messageSummary(Opt("Done"), std::nullopt, *en), "Done");
  EXPECT_EQ(messageSummary(Opt("Done"), Opt(""), *en), "Done");
  // A missing title shows as a dash before the body. An empty body is left out, as the second case
  // shows.
  EXPECT_EQ(messageSummary(std::nullopt, Opt("Rest"), *en), "— / Rest");
  EXPECT_EQ(messageSummary(Opt("熟了"), Opt("歇会儿"), *zh), "熟了 / 歇会儿");
  // With neither text, the placeholder comes from the strings of the language passed in.
  EXPECT_EQ(messageSummary(std::nullopt, std::nullopt, *en), "Leave blank to use the default");
  EXPECT_EQ(messageSummary(Opt(""), Opt(""), *zh), "留空使用默认文案");
}

TEST(SettingsLogic, MessagesAreTrimmedAndCappedByCharactersNotBytes) {
  // A thumbs-up with a skin tone and a family joined by ZWJ are one character each, as people count.
  const QString thumbs = QString::fromUtf8("👍🏽");
  const QString family = QString::fromUtf8("👨‍👩‍👧");
  // Three for the two Chinese characters and the tomato, one for the toned thumb, one for the
  // joined family, and one for e with its combining accent: 6.
  EXPECT_EQ(characterCount(QString::fromUtf8("番茄🍅") + thumbs + family + QStringLiteral("e\u0301")), 6);
  QString manyEmoji;
  for (int i = 0; i < 45; ++i) manyEmoji += thumbs;
  // 45 thumbs are cut to 40 whole ones, so the size is exactly 40 times the code units of one, and
  // no character is split.
  EXPECT_EQ(characterCount(limitCharacters(manyEmoji, kMessageTitleMax)), 40);
  EXPECT_EQ(limitCharacters(manyEmoji, kMessageTitleMax).size(), 40 * thumbs.size());
  // The counter shows a count over the limit as it is (90/80) rather than capping it.
  EXPECT_EQ(characterCounter(QString(90, QChar(0x571F)), 80), "90/80");

  // Text that is blank after trimming becomes absent, so both blank gives empty texts, and an
  // empty body becomes nullopt.
  EXPECT_EQ(confirmedMessage(QStringLiteral("   "), QStringLiteral("\t \n")), (MessageTexts{}));
  EXPECT_EQ(confirmedMessage(QStringLiteral("  Done "), QString()), (MessageTexts{QStringLiteral("Done"), std::nullopt}));
  // The title is capped at 40 characters and the body at 80.
  const MessageTexts capped = confirmedMessage(QString(50, QChar(0x571F)), QString(81, QLatin1Char('x')));
  EXPECT_EQ(capped.title, QString(40, QChar(0x571F)));
  EXPECT_EQ(capped.body, QString(80, QLatin1Char('x')));
}

TEST(SettingsLogic, SlidersStepThroughTheirRanges) {
  struct Case {
    SliderSpec spec;
    int firstValue, lastValue, position, valueThere;
  };
  // Work runs from 5 to 60 minutes in steps of 5, so position 4 is 5 + 4 × 5 = 25. Break runs from
  // 1 to 30 in steps of 1 (1 + 4 = 5), and the interval from 2 to 8 in steps of 1.
  const Case cases[] = {
      {workDurationSlider(), 5, 60, 4, 25},
      {breakDurationSlider(), 1, 30, 4, 5},
      {longBreakDurationSlider(), 5, 60, 2, 15},
      {longBreakIntervalSlider(), 2, 8, 2, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.spec.valueAt(0), c.firstValue);
    EXPECT_EQ(c.spec.valueAt(c.spec.steps), c.lastValue);
    EXPECT_EQ(c.spec.valueAt(c.position), c.valueThere);
    EXPECT_EQ(c.spec.positionOf(c.valueThere), c.position);
  }
  // A stored value off the steps or the range stands at the nearest position.
  EXPECT_EQ(workDurationSlider().positionOf(27), 4);
  // 500 is beyond the range and stands at the last position, 11, where 5 + 11 × 5 = 60.
  EXPECT_EQ(workDurationSlider().positionOf(500), 11);
  EXPECT_EQ(longBreakIntervalSlider().positionOf(-1), 0);
  const auto en = appStringsFor(QStringLiteral("en"));
  EXPECT_EQ(sliderValueText(60, en->minutesUnit()), "60 min");
}

TEST(SettingsLogic, SoundsOfferAnUnknownStoredSoundFirst) {
  const auto en = appStringsFor(QStringLiteral("en"));
  EXPECT_EQ(soundEntries(QStringLiteral("bell"), *en), (QList<Entry>{{"bell", "Bell"}}));
  // An unknown stored sound is listed first, labelled with its own name, ahead of the built-in
  // Bell.
  EXPECT_EQ(soundEntries(QStringLiteral("gong"), *en), (QList<Entry>{{"gong", "gong"}, {"bell", "Bell"}}));
}

}  // namespace
}  // namespace qm
