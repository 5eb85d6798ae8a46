#pragma once

// The leaderboard as the cloud computes it: the replies of the four procedures read into one
// snapshot, and the small rules the leaderboard page draws by (axis step, label stride, names,
// averages, the rank line). No widgets here.
//
// Reading rules: integers accept a JSON number or a numeric text; an absent or unreadable count is 0;
// averages accept a number or a numeric text, anything else is 0. Every row is grouped by its
// "window_kind" (rows without one are dropped); rows keep the server's order within a window; a
// meta row replaces an earlier one of the same window. The five windows are always present.

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class AppLocalizations;

namespace history {

struct LeaderboardRow {
  int rank = 0;
  QString userId;    // only the signed-in user's own row carries it; empty on everyone else's
  QString nickname;  // "" when absent
  std::optional<QString> country;
  int pomodoros = 0;
  double avgPerDay = 0;
  bool operator==(const LeaderboardRow&) const = default;
};

struct LeaderboardMeta {
  int totalUsers = 0;
  std::optional<int> myRank;
  int myPomodoros = 0;
  bool operator==(const LeaderboardMeta&) const = default;
};

struct DistributionPoint {
  int pomodoros = 0;
  int userCount = 0;
  bool operator==(const DistributionPoint&) const = default;
};

struct CountryRank {
  QString country;
  int userCount = 0;
  int totalPomodoros = 0;
  double avgPomodoros = 0;
  bool operator==(const CountryRank&) const = default;
};

// The window kinds in tab order.
inline const QStringList& leaderboardWindows() {
  static const QStringList kinds{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"),
                                 QStringLiteral("year"), QStringLiteral("all")};
  return kinds;
}

struct LeaderboardSnapshot {
  QMap<QString, QList<LeaderboardRow>> rows;
  QMap<QString, LeaderboardMeta> meta;
  QMap<QString, QList<DistributionPoint>> distribution;
  QMap<QString, QList<CountryRank>> countries;
  QDateTime fetchedAt;

  // Neither rows nor distribution points for the window: the page shows the empty text.
  bool isEmpty(const QString& window) const { return rows.value(window).isEmpty() && distribution.value(window).isEmpty(); }
};

// Groups the four replies ("leaderboard_top", "leaderboard_meta", "pomodoro_distribution",
// "top_countries") into a snapshot stamped `fetchedAt`.
LeaderboardSnapshot parseLeaderboard(const QJsonArray& top, const QJsonArray& meta, const QJsonArray& distribution,
                                     const QJsonArray& countries, const QDateTime& fetchedAt);

// The log summary after "[lb] grouped: ": "rows={day:3,week:5,...} meta=... dist=... countries=...".
QString leaderboardSummary(const LeaderboardSnapshot& s);

// The tab label of a window kind ("Today", "Week", ...); an unknown kind is shown as itself.
QString leaderboardWindowLabel(const AppLocalizations& s, const QString& window);

// The name shown for a row: the anonymity marker (U+2063 "anon") becomes "Anonymous", and for the
// signed-in user "Anonymous (you)"; any other nickname is shown unchanged.
inline const QString& anonymityMarker() {
  static const QString marker = QString(QChar(0x2063)) + QStringLiteral("anon");
  return marker;
}
QString leaderboardDisplayName(const AppLocalizations& s, const QString& nickname, bool isMe);

// "(2.3/day)" after the count; nothing for the "day" window.
std::optional<QString> leaderboardAverageText(const AppLocalizations& s, const QString& window, double average);

// The distribution's vertical step: the first of 1, 5, 10, 20, 50, …, 5000 that needs at most six
// steps to reach `maxCount` (ceil(max / s) + 1 ≤ 7); 5000 when none does.
int pickNiceStep(int maxCount);
// The top of the axis: step × ceil(max / step), with max at least 1.
int niceAxisTop(int maxCount);

// Bar width by the number of points: 16 up to 10, 8 up to 20, 4 up to 50, else 2.
int distributionBarWidth(int points);
// Every k-th bar gets its count under it: k = ceil(points / n), n = floor(max(width − 28, 40) / 28)
// clamped to 2…30, k clamped to 1…999.
int distributionLabelStride(int points, double availableWidth);

// (1 − rank / total) × 100, never below 0 (a rank past the total is a late count, not a negative share).
double aheadPercent(int rank, int totalUsers);
// The line under the chart: "Rank 3 · ahead of 95% of users"; nothing without a rank or users.
std::optional<QString> leaderboardRankLine(const AppLocalizations& s, const LeaderboardMeta& meta);
// Percent with no decimals from 10 on, one decimal below.
QString formatAheadPercent(double p);

// The chart's title: the window label and " pomodoro distribution" / "番茄数分布".
QString distributionTitle(const AppLocalizations& s, const QString& window);
// A bar's tooltip: "12 🍅 · 3 users" / "番茄数：12，人数：3".
QString distributionTooltip(const AppLocalizations& s, const DistributionPoint& point);

}  // namespace history
}  // namespace qm
