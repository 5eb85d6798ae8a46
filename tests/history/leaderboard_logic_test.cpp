/*
 * Checks the leaderboard helpers against fixed inputs. Axis step and top are picked from a
 * maximum. Rank, average and anonymous-name texts are built from the en and zh tables. Four JSON
 * arrays (rows, meta, distribution, countries) plus a fetch time are parsed into one snapshot
 * whose maps are keyed by window kind. Chart bar width and label stride depend on the point count
 * and width. Each localized helper takes a table from appStringsFor by reference, so every test
 * fetches its tables first.
 */
#include "features/history/logic/leaderboard.h"
#include "l10n/app_localizations.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace qm::history {
namespace {

// Returns the top-level array of the parsed text. Invalid JSON or a non-array top level gives an
// empty QJsonArray rather than an error, so a typo in a fixture shows up as missing rows.
QJsonArray json(const char* text) {
  return QJsonDocument::fromJson(QByteArray(text)).array();
}

// Only compared back through fetchedAt, so any fixed instant would do.
const QDateTime kAt = QDateTime::fromSecsSinceEpoch(1'767'225'600);

// Each top is the max rounded up to a multiple of the step: 7 with step 5 gives 10, and 31 with
// step 10 gives 40. 40000 is already a multiple and stays. Zero still gets step 1 and top 1. One
// million keeps step 5000, so the step does not grow past that value here.
TEST(LeaderboardLogic, PickNiceStepKeepsTheAxisToSixSteps) {
  struct Case {
    int max, step, top;
  } cases[] = {{6, 1, 6}, {7, 5, 10}, {31, 10, 40}, {301, 100, 400}, {40000, 5000, 40000},
               {0, 1, 1},  // an empty chart still has an axis
               {1'000'000, 5000, 1'000'000}};
  for (const Case& c : cases) {
    // Streaming the max names the failing case, since the loop hides which entry broke.
    EXPECT_EQ(pickNiceStep(c.max), c.step) << c.max;
    EXPECT_EQ(niceAxisTop(c.max), c.top) << c.max;
  }
}

// The share is (total - rank) / total. 195 of 200 leaves 5, which is 2.5% and keeps a decimal. 1
// of 20 gives 95% and 150 of 200 gives 25%, both whole. A rank past the total is clamped to 0.0.
TEST(LeaderboardLogic, RankLinePercentHasOneDecimalOnlyBelowTen) {
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  struct Case {
    int rank, total;
    const char* en;
    const char* zh;
  } cases[] = {
      {195, 200, "Rank 195 · ahead of 2.5% of users", "你排名 195，超过 2.5% 的用户"},
      {1, 20, "Rank 1 · ahead of 95% of users", "你排名 1，超过 95% 的用户"},
      {150, 200, "Rank 150 · ahead of 25% of users", "你排名 150，超过 25% 的用户"},
      // A rank counted after the total (the two procedures run apart) is never a negative share.
      {21, 20, "Rank 21 · ahead of 0.0% of users", "你排名 21，超过 0.0% 的用户"},
  };
  for (const Case& c : cases) {
    // Fields are filled in order as total, rank, then a third value that these texts ignore.
    LeaderboardMeta m{c.total, c.rank, 3};
    EXPECT_EQ(leaderboardRankLine(*en, m), QString::fromUtf8(c.en));
    EXPECT_EQ(leaderboardRankLine(*zh, m), QString::fromUtf8(c.zh));
  }
  // An absent rank or a zero total yields no line at all, rather than a line with a made-up share.
  EXPECT_FALSE(leaderboardRankLine(*en, LeaderboardMeta{200, std::nullopt, 0}));
  EXPECT_FALSE(leaderboardRankLine(*en, LeaderboardMeta{0, 1, 0}));
}

TEST(LeaderboardLogic, AnonymityMarkerBecomesAnonymousAndMarksTheSignedInUser) {
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  // The marker is the code point 0x2063 followed by "anon". Only a name exactly equal to it is
  // replaced.
  const QString marker = QString(QChar(0x2063)) + QStringLiteral("anon");
  EXPECT_EQ(leaderboardDisplayName(*en, marker, false), QStringLiteral("Anonymous"));
  EXPECT_EQ(leaderboardDisplayName(*en, marker, true), QStringLiteral("Anonymous (you)"));
  EXPECT_EQ(leaderboardDisplayName(*zh, marker, true), QStringLiteral("匿名用户 (你)"));
  // Only the exact marker: a visible "anon" and names around it stay as typed.
  EXPECT_EQ(leaderboardDisplayName(*en, QStringLiteral("anon"), false), QStringLiteral("anon"));
  // Even with the signed-in flag set, a non-marker name gets no "(you)" suffix.
  EXPECT_EQ(leaderboardDisplayName(*en, marker + QStringLiteral("x"), true), marker + QStringLiteral("x"));
  EXPECT_EQ(leaderboardDisplayName(*en, QStringLiteral("土豆侠"), true), QStringLiteral("土豆侠"));
}

// The per-day average rounds to one decimal (2.345 gives 2.3) and keeps a trailing .0 (4.0). The
// "day" window gets no average text.
TEST(LeaderboardLogic, AverageShowsOneDecimalExceptForToday) {
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  EXPECT_EQ(leaderboardAverageText(*en, QStringLiteral("week"), 2.345), QStringLiteral("(2.3/day)"));
  EXPECT_EQ(leaderboardAverageText(*zh, QStringLiteral("all"), 4.0), QStringLiteral("(4.0/天)"));
  EXPECT_FALSE(leaderboardAverageText(*en, QStringLiteral("day"), 2.345));
}

TEST(LeaderboardLogic, ReadsNumbersFromNumbersOrTextAndAbsentAsZero) {
  // Rank and avg_per_day may arrive as numbers or numeric strings. Null or non-numeric text such
  // as "lots" becomes 0. A row without window_kind and a non-object entry are both dropped, which
  // leaves three week rows.
  const auto s = parseLeaderboard(json(R"([
      {"window_kind":"week","rank":1,"user_id":"me","nickname":"Ann","country":"cn","pomodoros":9,"avg_per_day":"4.5"},
      {"window_kind":"week","rank":"2","user_id":null,"pomodoros":7,"avg_per_day":null},
      {"window_kind":"week","rank":3,"nickname":"Bo","pomodoros":5,"avg_per_day":"lots"},
      {"rank":4,"nickname":"no window"},
      "not a row"])"),
                                  json(R"([{"window_kind":"week","total_users":"12","my_rank":null,"my_user_id":"me"}])"),
                                  json(R"([{"window_kind":"week","pomodoros":9}])"),
                                  json(R"([{"window_kind":"week","country":"CN","user_count":2,"total_pomodoros":16,"avg_pomodoros":"8"}])"),
                                  kAt);
  const auto rows = s.rows.value(QStringLiteral("week"));
  // ASSERT stops the test before indexing rows[2] if parsing kept a different count.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], (LeaderboardRow{1, QStringLiteral("me"), QStringLiteral("Ann"), QStringLiteral("cn"), 9, 4.5}));
  // A null user_id and a missing nickname both become empty strings, while a missing country stays
  // nullopt.
  EXPECT_EQ(rows[1], (LeaderboardRow{2, QString(), QString(), std::nullopt, 7, 0}));
  EXPECT_EQ(rows[2].avgPerDay, 0);
  // total_users "12" is read as 12, and a null my_rank stays absent.
  EXPECT_EQ(s.meta.value(QStringLiteral("week")), (LeaderboardMeta{12, std::nullopt, 0}));
  // A distribution entry without a user count gets count 0.
  EXPECT_EQ(s.distribution.value(QStringLiteral("week")), (QList<DistributionPoint>{{9, 0}}));
  EXPECT_EQ(s.countries.value(QStringLiteral("week")),
            (QList<CountryRank>{{QStringLiteral("CN"), 2, 16, 8.0}}));
  EXPECT_EQ(s.fetchedAt, kAt);
}

TEST(LeaderboardLogic, GroupsByWindowKeepingServerOrderAndTheLastMeta) {
  // Two meta entries for "day" arrive; the later one (total 4, rank 1) replaces the earlier one.
  // Rows stay in arrival order within each window.
  const auto s = parseLeaderboard(
      json(R"([{"window_kind":"all","rank":2,"nickname":"b"},{"window_kind":"day","rank":1,"nickname":"a"},
               {"window_kind":"all","rank":1,"nickname":"a"},{"window_kind":"decade","rank":1,"nickname":"z"}])"),
      json(R"([{"window_kind":"day","total_users":3,"my_rank":2},{"window_kind":"day","total_users":4,"my_rank":1}])"),
      QJsonArray{}, QJsonArray{}, kAt);
  // The five windows are always there; another kind the server sends is kept too.
  for (const QString& w : leaderboardWindows()) EXPECT_TRUE(s.rows.contains(w)) << w.toStdString();
  EXPECT_EQ(s.rows.value(QStringLiteral("decade")).size(), 1);
  const auto all = s.rows.value(QStringLiteral("all"));
  ASSERT_EQ(all.size(), 2);
  EXPECT_EQ(all[0].nickname, QStringLiteral("b"));  // server order, not rank order
  EXPECT_EQ(s.meta.value(QStringLiteral("day")), (LeaderboardMeta{4, 1, 0}));
  EXPECT_TRUE(s.isEmpty(QStringLiteral("month")));
  EXPECT_FALSE(s.isEmpty(QStringLiteral("day")));
  // Keys appear in alphabetical order, with the extra "decade" window sorted among the rest. Meta
  // lists only windows that received meta, showing their total, while dist and countries list the
  // five fixed windows even at zero.
  EXPECT_EQ(leaderboardSummary(s),
            QStringLiteral("rows={all:2,day:1,decade:1,month:0,week:0,year:0} meta={day:4} "
                           "dist={all:0,day:0,month:0,week:0,year:0} countries={all:0,day:0,month:0,week:0,year:0}"));
}

// Bars are 16 wide up to 10 points, 8 at 11 and 20 points, 4 at 50 and 2 from 51, and zero points
// still get 16. The stride is the point count over the labels that fit, rounded up. At width 360,
// 11 labels fit, so 20 points give a stride of 2. Labels are held between 2 and 30, so 51 points
// over 2 labels give 26. The stride stops at 999 where 5000 over 2 would be 2500.
TEST(LeaderboardLogic, BarWidthAndLabelStrideFollowTheNumberOfPointsAndTheWidth) {
  struct Case {
    int points;
    double width;
    int bar, stride;
  } cases[] = {
      {10, 360, 16, 1},     // 11 labels fit
      {11, 360, 8, 1},      //
      {20, 360, 8, 2},      // 20 points over 11 labels
      {50, 1200, 4, 2},     // at most 30 labels however wide
      {51, 100, 2, 26},     // at least 2 labels however narrow
      {5000, 10, 2, 999},   // the stride's own cap
      {0, 360, 16, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(distributionBarWidth(c.points), c.bar) << c.points;
    EXPECT_EQ(distributionLabelStride(c.points, c.width), c.stride) << c.points << " at " << c.width;
  }
}

TEST(LeaderboardLogic, CountryStatsAndTooltipTexts) {
  const auto en = appStringsFor(QStringLiteral("en"));
  const auto zh = appStringsFor(QStringLiteral("zh"));
  // A count of 1 takes the singular "user", and the average always shows one decimal, so 8 becomes
  // 8.0 and 2.26 becomes 2.3.
  EXPECT_EQ(en->leaderboardCountryStats(1, 8), QStringLiteral("1 user · 8.0 🍅/person"));
  EXPECT_EQ(en->leaderboardCountryStats(3, 2.26), QStringLiteral("3 users · 2.3 🍅/person"));
  EXPECT_EQ(zh->leaderboardCountryStats(3, 2.26), QStringLiteral("3 人 · 人均 2.3 🍅"));
  // The point is given as pomodoros, then users.
  EXPECT_EQ(distributionTooltip(*en, {12, 3}), QStringLiteral("12 🍅 · 3 users"));
  EXPECT_EQ(distributionTooltip(*zh, {12, 3}), QStringLiteral("番茄数：12，人数：3"));
  EXPECT_EQ(distributionTitle(*en, QStringLiteral("week")), QStringLiteral("Week pomodoro distribution"));
  // The zh title puts the window label first, then a space.
  EXPECT_EQ(distributionTitle(*zh, QStringLiteral("day")), QStringLiteral("今日 番茄数分布"));
}

}  // namespace
}  // namespace qm::history
