/*
 * Reads the leaderboard's JSON arrays into a LeaderboardSnapshot keyed by window kind, and
 * supplies the texts and distribution-chart geometry built from it. parseLeaderboard first seeds
 * empty lists for every window named by leaderboardWindows(). It then walks each array with
 * eachRow, reading numbers leniently: a JSON number or a numeric string, and 0 otherwise. The
 * remaining functions are independent helpers for labels, axis steps, bar widths, label strides
 * and the "ahead of" percentage.
 */
#include "features/history/logic/leaderboard.h"

#include "l10n/app_localizations.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace qm::history {
namespace {

// An exact match, so a name such as "zh_CN" does not count as Chinese here.
bool chinese(const AppLocalizations& s) {
  return s.localeName() == QLatin1String("zh");
}

// A number, or a text holding one; nothing otherwise.
std::optional<double> numberOf(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    // Surrounding spaces are trimmed, so " 12 " reads 12; NaN and infinities are rejected.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

int intOf(const QJsonValue& v) {
  const auto d = numberOf(v);
  if (!d) return 0;
  // Rounds half away from zero and clamps to ±2147483647 before the int cast.
  return int(std::clamp(std::llround(*d), -2147483647LL, 2147483647LL));
}

double realOf(const QJsonValue& v) {
  return numberOf(v).value_or(0.0);
}

std::optional<QString> textOrNone(const QJsonValue& v) {
  // An empty string counts as no value.
  if (v.isString() && !v.toString().isEmpty()) return v.toString();
  return std::nullopt;
}

// Calls f(kind, row) for every object row that names its window.
template <typename F>
void eachRow(const QJsonArray& rows, F&& f) {
  for (const QJsonValue& v : rows) {
    if (!v.isObject()) continue;
    const QJsonObject o = v.toObject();
    // A missing or non-string window_kind reads as empty, and the row is skipped.
    const QString kind = o.value(QLatin1String("window_kind")).toString();
    if (kind.isEmpty()) continue;
    f(kind, o);
  }
}

template <typename T>
QString countsOf(const QMap<QString, T>& m) {
  QStringList parts;
  for (auto it = m.begin(); it != m.end(); ++it) {
    if constexpr (std::is_same_v<T, LeaderboardMeta>) {
      parts << it.key() + QStringLiteral(":") + QString::number(it.value().totalUsers);
    } else {
      parts << it.key() + QStringLiteral(":") + QString::number(it.value().size());
    }
  }
  return QStringLiteral("{") + parts.join(QLatin1Char(',')) + QStringLiteral("}");
}

}  // namespace

LeaderboardSnapshot parseLeaderboard(const QJsonArray& top, const QJsonArray& meta, const QJsonArray& distribution,
                                     const QJsonArray& countries, const QDateTime& fetchedAt) {
  LeaderboardSnapshot s;
  // Seeding gives every known window an empty entry even when it has no rows. Meta is not seeded,
  // and rows of an unlisted kind still add a key through operator[].
  for (const QString& w : leaderboardWindows()) {
    s.rows.insert(w, {});
    s.distribution.insert(w, {});
    s.countries.insert(w, {});
  }
  eachRow(top, [&](const QString& kind, const QJsonObject& o) {
    LeaderboardRow r;
    r.rank = intOf(o.value(QLatin1String("rank")));
    r.userId = o.value(QLatin1String("user_id")).toString();
    r.nickname = o.value(QLatin1String("nickname")).toString();
    r.country = textOrNone(o.value(QLatin1String("country")));
    r.pomodoros = intOf(o.value(QLatin1String("pomodoros")));
    r.avgPerDay = realOf(o.value(QLatin1String("avg_per_day")));
    // Rows keep array order; the rank is taken from the data, not from position.
    s.rows[kind].append(r);
  });
  eachRow(meta, [&](const QString& kind, const QJsonObject& o) {
    LeaderboardMeta m;
    m.totalUsers = intOf(o.value(QLatin1String("total_users")));
    // myRank stays empty unless my_rank holds a number, so "unranked" is distinct from a rank of
    // 0.
    if (numberOf(o.value(QLatin1String("my_rank")))) m.myRank = intOf(o.value(QLatin1String("my_rank")));
    m.myPomodoros = intOf(o.value(QLatin1String("my_pomodoros")));
    // insert replaces, so a later meta row of the same kind wins.
    s.meta.insert(kind, m);
  });
  eachRow(distribution, [&](const QString& kind, const QJsonObject& o) {
    s.distribution[kind].append(
        {intOf(o.value(QLatin1String("pomodoros"))), intOf(o.value(QLatin1String("user_count")))});
  });
  eachRow(countries, [&](const QString& kind, const QJsonObject& o) {
    CountryRank c;
    c.country = o.value(QLatin1String("country")).toString();
    c.userCount = intOf(o.value(QLatin1String("user_count")));
    c.totalPomodoros = intOf(o.value(QLatin1String("total_pomodoros")));
    c.avgPomodoros = realOf(o.value(QLatin1String("avg_pomodoros")));
    s.countries[kind].append(c);
  });
  s.fetchedAt = fetchedAt;
  return s;
}

QString leaderboardSummary(const LeaderboardSnapshot& s) {
  return QStringLiteral("rows=") + countsOf(s.rows) + QStringLiteral(" meta=") + countsOf(s.meta) +
         QStringLiteral(" dist=") + countsOf(s.distribution) + QStringLiteral(" countries=") + countsOf(s.countries);
}

QString leaderboardWindowLabel(const AppLocalizations& s, const QString& window) {
  if (window == QLatin1String("day")) return s.leaderboardWindowDay();
  if (window == QLatin1String("week")) return s.leaderboardWindowWeek();
  if (window == QLatin1String("month")) return s.leaderboardWindowMonth();
  if (window == QLatin1String("year")) return s.leaderboardWindowYear();
  if (window == QLatin1String("all")) return s.leaderboardWindowAll();
  // An unknown window name is shown as it is.
  return window;
}

QString leaderboardDisplayName(const AppLocalizations& s, const QString& nickname, bool isMe) {
  if (nickname != anonymityMarker()) return nickname;
  // Only the anonymity marker is replaced; for the current user the "you" text follows after a
  // space.
  return isMe ? s.leaderboardAnonymous() + QLatin1Char(' ') + s.leaderboardYou() : s.leaderboardAnonymous();
}

std::optional<QString> leaderboardAverageText(const AppLocalizations& s, const QString& window, double average) {
  // The day window shows no per-day average.
  if (window == QLatin1String("day")) return std::nullopt;
  return s.leaderboardAvgPerDay(average);
}

// Picks the smallest step whose tick count, ceil(max / step) + 1, is at most 7. With max 23, step
// 1 needs 24 ticks and step 5 needs 6, so 5 is chosen. Beyond 30000 the 5000 fallback exceeds
// seven ticks.
int pickNiceStep(int maxCount) {
  static constexpr int steps[] = {1, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
  const int max = std::max(maxCount, 1);
  for (int step : steps) {
    if ((max + step - 1) / step + 1 <= 7) return step;
  }
  return 5000;
}

int niceAxisTop(int maxCount) {
  const int max = std::max(maxCount, 1);
  const int step = pickNiceStep(max);
  // Rounds max up to a multiple of the step: 23 becomes 25. Zero or less is treated as 1, giving a
  // top of 1.
  return step * ((max + step - 1) / step);
}

int distributionBarWidth(int points) {
  // Bars narrow as the points grow: 16, 8, 4, then 2 pixels.
  if (points <= 10) return 16;
  if (points <= 20) return 8;
  if (points <= 50) return 4;
  return 2;
}

int distributionLabelStride(int points, double availableWidth) {
  // n is how many 28-pixel labels fit after 28 pixels are reserved (at least 40 pixels
  // considered), clamped to 2..30. The stride is ceil(points / n). For width 300, 272 / 28 gives n
  // = 9, so 40 points label every 5th.
  const int n = std::clamp(int(std::floor(std::max(availableWidth - 28, 40.0) / 28)), 2, 30);
  const int k = (std::max(points, 0) + n - 1) / n;
  return std::clamp(k, 1, 999);
}

double aheadPercent(int rank, int totalUsers) {
  if (totalUsers <= 0) return 0;
  // Rank 1 of 200 gives (1 - 0.005) × 100 = 99.5. A rank at or beyond the total gives 0.
  return std::max(0.0, (1.0 - double(rank) / double(totalUsers)) * 100.0);
}

QString formatAheadPercent(double p) {
  // From 10 upward no decimals are shown (42.3 reads "42"); below that one decimal (7.5 reads
  // "7.5").
  return p >= 10 ? QString::number(p, 'f', 0) : QString::number(p, 'f', 1);
}

std::optional<QString> leaderboardRankLine(const AppLocalizations& s, const LeaderboardMeta& meta) {
  // Nothing is shown without a rank or when the user count is zero or less.
  if (!meta.myRank || meta.totalUsers <= 0) return std::nullopt;
  const QString p = formatAheadPercent(aheadPercent(*meta.myRank, meta.totalUsers));
  const QString r = QString::number(*meta.myRank);
  // Only the exact "zh" locale gets the Chinese sentence; every other locale reads the English
  // one.
  if (chinese(s)) return QStringLiteral("你排名 ") + r + QStringLiteral("，超过 ") + p + QStringLiteral("% 的用户");
  return QStringLiteral("Rank ") + r + QStringLiteral(" · ahead of ") + p + QStringLiteral("% of users");
}

QString distributionTitle(const AppLocalizations& s, const QString& window) {
  return leaderboardWindowLabel(s, window) +
         (chinese(s) ? QStringLiteral(" 番茄数分布") : QStringLiteral(" pomodoro distribution"));
}

QString distributionTooltip(const AppLocalizations& s, const DistributionPoint& point) {
  if (chinese(s)) {
    return QStringLiteral("番茄数：%1，人数：%2").arg(point.pomodoros).arg(point.userCount);
  }
  return QStringLiteral("%1 🍅 · %2 users").arg(point.pomodoros).arg(point.userCount);
}

}  // namespace qm::history
