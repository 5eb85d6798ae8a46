// The leaderboard procedures of cloud/schema.sql against the local Supabase test server, with the
// board's clock stopped at Wednesday 2026-03-11 02:30 UTC: 10:30 on Wednesday in UTC+8, 21:30 on
// Tuesday in UTC-5. Windows cut at local midnight, Monday and the 1st; 25-minute counting of what a
// person could really have done (the union of spans of at most 60 minutes, received in time);
// anonymity; countries per head and the top-3 cut; ranks, ties and the top-100 cut; the caller's
// meta; refusals; a refresh at most a minute behind that never fails a read; rows stored before
// the rules.

#include "support/await.h"
#include "support/cloud_server_suite.h"
#include "support/cloud_test_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

// Drives the board's SQL procedures through REST as a signed-in user and checks their rows,
// grouped by window kind. SetUp makes a fresh user, mints its bearer token and stops the board's
// clock. The static helpers insert session and profile rows with the service key, and move the
// clock or age the last refresh. call and byWindow then read leaderboard_top, leaderboard_meta,
// pomodoro_distribution or top_countries back. insertAt leaves the clock where it put it, because
// the server stamps each receipt with that clock, so a test that needs receipt at now sets the
// clock again afterwards.
constexpr int kUtcPlus8 = 480;
constexpr int kUtcMinus5 = -300;
// myPomodoros walks this list, so its result has day at index 0 and all at index 4, and the tests
// read it by position.
const QStringList kWindows{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"),
                           QStringLiteral("year"), QStringLiteral("all")};

class LeaderboardServerTest : public test::CloudServerSuite {
 protected:
  void SetUp() override {
    CloudServerSuite::SetUp();
    // Without a test server nothing below can be prepared, so SetUp stops after the suite's own
    // setup.
    if (!server_) return;
    // The random suffix keeps each test's user distinct on the shared server.
    const QString email =
        QStringLiteral("me-") + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral("@example.com");
    me_ = server_->createUser(email).value(u"id").toString();
    // Kept as a ready header value; call attaches it to every signed-in procedure call.
    bearer_ = "Bearer " + server_->mintSession(email).value(u"access_token").toString().toUtf8();
    // Every window expectation and the 7-day receipt limit below are measured from this instant,
    // and helpers that move the clock are followed by a reset to it.
    setClock(QStringLiteral("2026-03-11T02:30:00Z"));
  }

  using Headers = QList<std::pair<QByteArray, QByteArray>>;
  // The service key is sent both as apikey and as bearer; inserts and the test routes use it,
  // while procedure calls use the user's bearer instead.
  static Headers service() {
    const QByteArray key = server_->serviceKey().toUtf8();
    return {{"apikey", key}, {"Authorization", "Bearer " + key}};
  }
  static void setClock(const QString& now) { server_->setLeaderboardClock(now); }
  // Ages add up: 59 seconds and then 2 more together pass the minute, and that triggers the next
  // read's refresh in the refresh test.
  static void ageRefresh(int seconds) { server_->ageLeaderboardRefresh(seconds); }
  // The test server's leaderboard route: {"generation", "last_error", ...}.
  static QJsonObject boardState(const QJsonObject& body = {}) {
    // An empty body only reads the state; a body such as refresh_fails also changes it, which is
    // how the failure test breaks and mends the refresh.
    const auto r = server_->request("POST", QStringLiteral("/__test/leaderboard"),
                                    QJsonDocument(body).toJson(QJsonDocument::Compact), service());
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.object();
  }

  // A completed 25-minute (or `minutes`) work session of `user` ending at `end`.
  static QJsonObject work(const QString& user, const QString& end, int minutes = 25) {
    // The start is the end minus `minutes`, so duration and span agree unless a case overrides one
    // of them. For example, 25 minutes ending 02:00 starts 01:35.
    const QDateTime e = QDateTime::fromString(end, Qt::ISODate);
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"user_id", user},
            {"type", "work"},
            {"status", "completed"},
            {"started_at", e.addSecs(-60LL * minutes).toString(Qt::ISODate)},
            {"ended_at", end},
            {"duration_minutes", minutes}};
  }
  // `count` back-to-back 25-minute work sessions of `user`, the last ending at `end`.
  static QJsonArray works(const QString& user, const QString& end, int count) {
    const QDateTime last = QDateTime::fromString(end, Qt::ISODate);
    QJsonArray out;
    // Session i ends 25·i minutes before the last, so the sessions tile with no gap or overlap:
    // three ending 02:00 cover 00:45 to 02:00.
    for (int i = 0; i < count; ++i) out.append(work(user, last.addSecs(-25LL * 60 * i).toString(Qt::ISODate)));
    return out;
  }
  // The server stamps a session's receipt with the board's clock: rows inserted "at" an instant.
  static void insertAt(const QString& at, const QJsonArray& rows) {
    // The clock moves first so the receipt stamp is `at`; it stays there until a caller sets it
    // again.
    setClock(at);
    insert(QStringLiteral("pomodoro_sessions"), rows);
  }
  static void insert(const QString& table, const QJsonArray& rows) {
    const auto r = server_->request("POST", QStringLiteral("/rest/v1/") + table,
                                    QJsonDocument(rows).toJson(QJsonDocument::Compact), service());
    // ASSERT inside this void helper returns only from the helper, so the calling test carries on
    // after a failed insert.
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
  }
  static void profile(const QString& user, const QString& nickname, const QString& country, bool anonymous = false) {
    insert(QStringLiteral("user_profiles"),
           {QJsonObject{{"user_id", user},
                        {"nickname", nickname},
                        {"country", country.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(country)},
                        {"anonymous_in_leaderboard", anonymous}}});
  }

  test::CloudTestServer::Reply call(const QString& fn, const QJsonObject& args, bool signedIn = true) const {
    Headers h;
    // With signedIn false no Authorization header is sent at all, which is how the refusal test
    // reaches the procedures unauthenticated.
    if (signedIn) h.append({"Authorization", bearer_});
    return server_->request("POST", QStringLiteral("/rest/v1/rpc/") + fn, QJsonDocument(args).toJson(), h);
  }
  // The procedure's rows grouped by window_kind, in the server's order.
  QMap<QString, QList<QJsonObject>> byWindow(const QString& fn, int tz) const {
    // A non-200 reply is only recorded with EXPECT; its body is still parsed, and a body that is
    // not an array yields an empty map.
    const auto r = call(fn, {{"tz_offset_minutes", tz}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    QMap<QString, QList<QJsonObject>> out;
    // Rows are appended in arrival order, so each window's list keeps the server's ranking. QMap
    // sorts the window keys alphabetically, which the key check in the anonymity test expects.
    for (const QJsonValue& v : QJsonDocument::fromJson(r.body).array())
      out[v.toObject().value(u"window_kind").toString()].append(v.toObject());
    return out;
  }
  // The caller's pomodoros in each window, in window order.
  QList<int> myPomodoros(int tz) const {
    const auto meta = byWindow(QStringLiteral("leaderboard_meta"), tz);
    QList<int> out;
    // A window with no meta row gives an empty object and therefore -1, so a missing row fails the
    // comparison instead of passing as a count of 0.
    for (const QString& w : kWindows) out.append(meta.value(w).value(0).value(u"my_pomodoros").toInt(-1));
    return out;
  }

  // The server's id of the signed-in user, the only id that leaderboard rows are expected to
  // reveal.
  QString me_;
  QByteArray bearer_;
};

TEST_F(LeaderboardServerTest, WindowsCutAtLocalMidnightMondayAndTheFirst) {
  struct Case {
    const char* what;
    int tz;
    const char* end;
    QList<int> expect;  // day, week, month, year, all
  };
  // Each end is given in UTC. For example, Monday 00:00 in UTC+8 is 16:00 UTC on Sunday, the start
  // of the local week, so it counts for week but not for the day that began at Wednesday 00:00
  // local.
  const Case cases[] = {
      {"+8 Wednesday 00:00", kUtcPlus8, "2026-03-10T16:00:00Z", {1, 1, 1, 1, 1}},
      {"+8 Tuesday 23:59", kUtcPlus8, "2026-03-10T15:59:00Z", {0, 1, 1, 1, 1}},
      {"+8 Monday 00:00", kUtcPlus8, "2026-03-08T16:00:00Z", {0, 1, 1, 1, 1}},
      {"+8 Sunday 23:59", kUtcPlus8, "2026-03-08T15:59:00Z", {0, 0, 1, 1, 1}},
      {"+8 March 1st 00:00", kUtcPlus8, "2026-02-28T16:00:00Z", {0, 0, 1, 1, 1}},
      {"+8 February 28th 23:59", kUtcPlus8, "2026-02-28T15:59:00Z", {0, 0, 0, 1, 1}},
      {"+8 New Year 00:00", kUtcPlus8, "2025-12-31T16:00:00Z", {0, 0, 0, 1, 1}},
      {"+8 New Year's Eve 23:59", kUtcPlus8, "2025-12-31T15:59:00Z", {0, 0, 0, 0, 1}},
      {"ends after now", kUtcPlus8, "2026-03-11T02:31:00Z", {0, 0, 0, 0, 0}},
      {"-5 Tuesday 00:00", kUtcMinus5, "2026-03-10T05:00:00Z", {1, 1, 1, 1, 1}},
      {"-5 Monday 23:59", kUtcMinus5, "2026-03-10T04:59:00Z", {0, 1, 1, 1, 1}},
      {"-5 Sunday 23:59", kUtcMinus5, "2026-03-09T04:59:00Z", {0, 0, 1, 1, 1}},
      {"-5 March 1st 00:00", kUtcMinus5, "2026-03-01T05:00:00Z", {0, 0, 1, 1, 1}},
      {"-5 New Year's Eve 23:59", kUtcMinus5, "2026-01-01T04:59:00Z", {0, 0, 0, 0, 1}},
      // The same instant is Wednesday in UTC+8 and still Tuesday in UTC-5.
      {"-5 Tuesday 20:00", kUtcMinus5, "2026-03-11T01:00:00Z", {1, 1, 1, 1, 1}},
      {"-5 Tuesday 20:00 seen from +8", kUtcPlus8, "2026-03-11T01:00:00Z", {1, 1, 1, 1, 1}},
      {"+8 Wednesday 05:00 seen from -5", kUtcMinus5, "2026-03-10T21:00:00Z", {1, 1, 1, 1, 1}},
      {"-5 Monday 22:00 seen from +8", kUtcPlus8, "2026-03-10T03:00:00Z", {0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty board, so exactly one session is counted.
    server_->reset();
    // Received at its end, as a device online at the time sends it.
    const QString end = QString::fromLatin1(c.end);
    // std::min compares the ISO strings as text, which orders same-format UTC instants correctly.
    // A session ending after now is therefore received at now, so the "ends after now" case tests
    // only the end, not receipt.
    insertAt(std::min(end, QStringLiteral("2026-03-11T02:30:00Z")), {work(me_, end)});
    // insertAt left the clock at the session's end; the read must see the stopped now again.
    setClock(QStringLiteral("2026-03-11T02:30:00Z"));
    EXPECT_EQ(myPomodoros(c.tz), c.expect);
  }
}

TEST_F(LeaderboardServerTest, CountsCompletedWorkMinutesBy25WithinPlausibleSpans) {
  // Copies a plain work row and overwrites only the named fields, so each case differs from the
  // default just where it says.
  auto session = [this](QJsonObject s, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) s.insert(it.key(), it.value());
    return s;
  };
  const QString end = QStringLiteral("2026-03-11T02:00:00Z");  // 10:00 in UTC+8, today
  struct Case {
    const char* what;
    QJsonArray sessions;
    int day;
    int all;
  };
  // The count is the union of spans, each taken as the smaller of duration and span, capped at 60,
  // then divided by 25 and rounded down. For example: 49 minutes give 1; span 30 with duration 300
  // gives 30, so 1; span 300 with duration 50 gives 50, so 2; a 50-minute session from 01:10 to
  // 02:00 swallows one from 01:15 to 01:40, so 50 minutes give 2. With no end, 15:40 UTC plus 25
  // minutes ends at 00:05 local, today.
  const Case cases[] = {
      {"24 minutes make none", {work(me_, end, 24)}, 0, 0},
      {"49 minutes make one", {work(me_, end, 49)}, 1, 1},
      {"two 25-minute sessions", {work(me_, end), work(me_, QStringLiteral("2026-03-11T01:00:00Z"))}, 2, 2},
      {"breaks, abandoned and deleted sessions do not count",
       {session(work(me_, end), {{"type", "short_break"}}), session(work(me_, end), {{"status", "abandoned"}}),
        session(work(me_, end), {{"deleted_at", "2026-03-11T02:10:00Z"}})},
       0,
       0},
      {"no end: counted at start + duration",
       {session(work(me_, end), {{"ended_at", QJsonValue::Null}, {"started_at", "2026-03-10T15:40:00Z"}})},
       1,
       1},
      {"a duration longer than the real span counts the span",
       {session(work(me_, end, 30), {{"duration_minutes", 300}})},
       1,
       1},
      {"a paused session counts its duration, not its span",
       {session(work(me_, end, 300), {{"duration_minutes", 50}})},
       2,
       2},
      // The longest work phase the settings offer.
      {"a session counts at most 60 minutes", {work(me_, end, 1000)}, 2, 2},
      {"a day-long session counts 60 minutes", {work(me_, QStringLiteral("2026-03-05T02:00:00Z"), 1440)}, 0, 2},
      // Capped to their last hour: 00:57 to 02:00 UTC, 63 minutes.
      {"overlapping sessions count once",
       {work(me_, end, 250), work(me_, QStringLiteral("2026-03-11T01:59:00Z"), 250),
        work(me_, QStringLiteral("2026-03-11T01:58:00Z"), 250), work(me_, QStringLiteral("2026-03-11T01:57:00Z"), 250)},
       2,
       2},
      {"ten copies of one session count once",
       {work(me_, end), work(me_, end), work(me_, end), work(me_, end), work(me_, end), work(me_, end), work(me_, end),
        work(me_, end), work(me_, end), work(me_, end)},
       1,
       1},
      {"a session inside another adds nothing",
       {work(me_, end, 50), work(me_, QStringLiteral("2026-03-11T01:40:00Z"), 25)},
       2,
       2},
      {"back-to-back sessions all count", works(me_, end, 6), 6, 6},
      // Received now, 02:30 on the 11th: within 7 days of an end on the 4th at 02:30, not of one before.
      {"a session received within 7 days of its end counts", {work(me_, QStringLiteral("2026-03-04T02:30:00Z"))}, 0, 1},
      {"a session received later than 7 days after its end does not",
       {work(me_, QStringLiteral("2026-03-04T02:29:00Z"))},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_->reset();
    // Receipt is now for every case, which the two 7-day cases depend on.
    setClock(QStringLiteral("2026-03-11T02:30:00Z"));
    insert(QStringLiteral("pomodoro_sessions"), c.sessions);
    // Read in UTC+8, where today began at 16:00 UTC the previous day, so a session ending at 02:00
    // is today's; only the day-long case ends six days back.
    const QList<int> got = myPomodoros(kUtcPlus8);
    EXPECT_EQ(got.value(0), c.day);
    EXPECT_EQ(got.value(4), c.all);
    const auto meta = byWindow(QStringLiteral("leaderboard_meta"), kUtcPlus8);
    // total_users counts users with at least one pomodoro in the window; only the caller has rows
    // here, so it is one or zero.
    EXPECT_EQ(meta.value(QStringLiteral("day")).value(0).value(u"total_users").toInt(), c.day > 0 ? 1 : 0);
  }
}

TEST_F(LeaderboardServerTest, OnlyTheCallersRowCarriesAnIdAndHiddenUsersShowTheMarker) {
  const QString visible = QStringLiteral("visible-user");
  const QString hidden = QStringLiteral("hidden-user");
  const QString noProfile = QStringLiteral("no-profile-user");
  profile(me_, QStringLiteral("Me"), QStringLiteral("CN"));
  profile(visible, QStringLiteral("Vis"), QStringLiteral("US"));
  profile(hidden, QStringLiteral("Hid"), QStringLiteral("FR"), true);
  const QString end = QStringLiteral("2026-03-11T02:00:00Z");
  QJsonArray sessions;
  // Pomodoros today: me 4, visible 3, hidden 2, no profile 1, giving the distinct ranks 1 to 4.
  for (const auto& [user, count] :
       {std::pair{me_, 4}, std::pair{visible, 3}, std::pair{hidden, 2}, std::pair{noProfile, 1}})
    for (const QJsonValue& w : works(user, end, count)) sessions.append(w);
  insert(QStringLiteral("pomodoro_sessions"), sessions);

  const auto top = byWindow(QStringLiteral("leaderboard_top"), kUtcPlus8);
  // All five windows must come back even though every session falls today; the keys arrive in
  // QMap's alphabetical order.
  ASSERT_EQ(top.keys(), QList<QString>({QStringLiteral("all"), QStringLiteral("day"), QStringLiteral("month"),
                                        QStringLiteral("week"), QStringLiteral("year")}));
  const QList<QJsonObject> day = top.value(QStringLiteral("day"));
  ASSERT_EQ(day.size(), 4);
  const QString marker = QChar(0x2063) + QStringLiteral("anon");
  struct Expect {
    int rank;
    QJsonValue userId;
    QString nickname;
    QJsonValue country;
    int pomodoros;
  };
  // Only the caller's row keeps its user_id. The hidden user and the user with no profile both
  // show the marker and a null country, so a missing profile reads the same as anonymity.
  const Expect expect[] = {{1, me_, QStringLiteral("Me"), QStringLiteral("CN"), 4},
                           {2, QJsonValue::Null, QStringLiteral("Vis"), QStringLiteral("US"), 3},
                           {3, QJsonValue::Null, marker, QJsonValue::Null, 2},
                           {4, QJsonValue::Null, marker, QJsonValue::Null, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(day[i].value(u"rank").toInt(), expect[i].rank);
    EXPECT_EQ(day[i].value(u"user_id"), expect[i].userId);
    EXPECT_EQ(day[i].value(u"nickname").toString(), expect[i].nickname);
    EXPECT_EQ(day[i].value(u"country"), expect[i].country);
    EXPECT_EQ(day[i].value(u"pomodoros").toInt(), expect[i].pomodoros);
    // The exact key set means a row carries no column beyond these seven.
    EXPECT_EQ(QStringList(day[i].keys()),
              QStringList({"avg_per_day", "country", "nickname", "pomodoros", "rank", "user_id", "window_kind"}));
  }
  // Wednesday is the week's third day.
  EXPECT_DOUBLE_EQ(top.value(QStringLiteral("week")).first().value(u"avg_per_day").toDouble(), 1.33);
  EXPECT_DOUBLE_EQ(top.value(QStringLiteral("all")).first().value(u"avg_per_day").toDouble(), 4.0);
}

TEST_F(LeaderboardServerTest, CountriesRankByPomodorosPerHeadTopThreeWithoutHiddenUsers) {
  struct User {
    const char* id;
    const char* country;
    int pomodoros;
    bool anonymous;
  };
  // Per head today: JP 7, CN (10 + 2) / 2 = 6, US 5, DE (4 + 4) / 2 = 4. The hidden fr1 and the
  // countryless xx1 would lead with 20 each but are left out, and the top-3 cut drops DE.
  const User users[] = {{"cn1", "CN", 10, false}, {"cn2", "CN", 2, false}, {"us1", "US", 5, false},
                        {"jp1", "JP", 7, false},  {"de1", "DE", 4, false}, {"de2", "DE", 4, false},
                        {"fr1", "FR", 20, true},  {"xx1", "", 20, false}};
  QJsonArray sessions;
  const QDateTime last = QDateTime::fromString(QStringLiteral("2026-03-11T02:00:00Z"), Qt::ISODate);
  for (const User& u : users) {
    profile(QString::fromLatin1(u.id), QString::fromLatin1(u.id), QString::fromLatin1(u.country), u.anonymous);
    // One after another, all inside today (local midnight was 16:00 UTC).
    for (int i = 0; i < u.pomodoros; ++i)
      sessions.append(work(QString::fromLatin1(u.id), last.addSecs(-25LL * 60 * i).toString(Qt::ISODate)));
  }
  insert(QStringLiteral("pomodoro_sessions"), sessions);
  const QList<QJsonObject> day = byWindow(QStringLiteral("top_countries"), kUtcPlus8).value(QStringLiteral("day"));
  ASSERT_EQ(day.size(), 3);
  const QStringList order{day[0].value(u"country").toString(), day[1].value(u"country").toString(),
                          day[2].value(u"country").toString()};
  EXPECT_EQ(order, QStringList({"JP", "CN", "US"}));
  // CN has two heads, 10 + 2 = 12 pomodoros, 6.0 each.
  EXPECT_EQ(day[1].value(u"user_count").toInt(), 2);
  EXPECT_EQ(day[1].value(u"total_pomodoros").toInt(), 12);
  EXPECT_DOUBLE_EQ(day[1].value(u"avg_pomodoros").toDouble(), 6.0);
  EXPECT_EQ(QStringList(day[0].keys()),
            QStringList({"avg_pomodoros", "country", "total_pomodoros", "user_count", "window_kind"}));
}

TEST_F(LeaderboardServerTest, TiesShareARankTheListStopsAtAHundredAndTheMetaFindsTheCaller) {
  const QString end = QStringLiteral("2026-03-11T02:00:00Z");
  QJsonArray sessions = works(QStringLiteral("five-a"), end, 5);
  for (const QJsonValue& w : works(QStringLiteral("five-b"), end, 5)) sessions.append(w);
  // Five more minutes, right before: the same pomodoros, more minutes, so first of the two.
  sessions.append(work(QStringLiteral("five-b"), QStringLiteral("2026-03-10T23:55:00Z"), 5));
  for (const QJsonValue& w : works(QStringLiteral("three"), end, 3)) sessions.append(w);
  // 110 users with one pomodoro each push the list past the 100-row cut.
  for (int i = 0; i < 110; ++i) sessions.append(work(QStringLiteral("one-%1").arg(i), end, 25));
  for (const QJsonValue& w : works(me_, QStringLiteral("2026-03-05T02:00:00Z"), 2))
    sessions.append(w);  // this month, not this week
  insert(QStringLiteral("pomodoro_sessions"), sessions);

  const auto top = byWindow(QStringLiteral("leaderboard_top"), kUtcPlus8);
  const QList<QJsonObject> day = top.value(QStringLiteral("day"));
  // Ranks run 1, 1, 3, 4 and the ones share rank 4: 3 leaders plus 97 of the 110 fill the 100
  // rows.
  ASSERT_EQ(day.size(), 100);
  EXPECT_EQ(day[0].value(u"rank").toInt(), 1);
  EXPECT_EQ(day[1].value(u"rank").toInt(), 1);
  EXPECT_EQ(day[2].value(u"rank").toInt(), 3);
  EXPECT_EQ(day[3].value(u"rank").toInt(), 4);
  EXPECT_EQ(day[99].value(u"rank").toInt(), 4);

  const auto dist = byWindow(QStringLiteral("pomodoro_distribution"), kUtcPlus8).value(QStringLiteral("day"));
  QList<std::pair<int, int>> points;
  for (const QJsonObject& p : dist) points.append({p.value(u"pomodoros").toInt(), p.value(u"user_count").toInt()});
  // Points are in ascending pomodoros; the caller, with none today, adds no point.
  EXPECT_EQ(points, (QList<std::pair<int, int>>{{1, 110}, {3, 1}, {5, 2}}));

  const auto meta = byWindow(QStringLiteral("leaderboard_meta"), kUtcPlus8);
  ASSERT_EQ(meta.size(), 5);
  const QJsonObject today = meta.value(QStringLiteral("day")).value(0);
  // 113 users are 2 + 1 + 110 scorers; the caller's sessions fall before this week, so they are
  // not counted today.
  EXPECT_EQ(today.value(u"total_users").toInt(), 113);
  EXPECT_TRUE(today.value(u"my_rank").isNull()) << "not on today's board";
  EXPECT_EQ(today.value(u"my_pomodoros").toInt(), 0);
  // The caller's id comes back even when the caller has no rank.
  EXPECT_EQ(today.value(u"my_user_id").toString(), me_);
  const QJsonObject month = meta.value(QStringLiteral("month")).value(0);
  EXPECT_EQ(month.value(u"total_users").toInt(), 114);
  // This month: five-a and five-b with 5, three with 3, then the caller with 2, so rank 4 of 114.
  EXPECT_EQ(month.value(u"my_rank").toInt(), 4);
  EXPECT_EQ(month.value(u"my_pomodoros").toInt(), 2);
}

TEST_F(LeaderboardServerTest, RefusesTheAnonymousKeyAndAnImpossibleOffset) {
  for (const char* fn : {"leaderboard_top", "leaderboard_meta", "pomodoro_distribution", "top_countries"}) {
    SCOPED_TRACE(fn);
    // Without a token each procedure answers 401 with SQLSTATE 42501, insufficient privilege.
    const auto anon = call(QString::fromLatin1(fn), {{"tz_offset_minutes", 0}}, false);
    EXPECT_EQ(anon.status, 401);
    EXPECT_EQ(anon.object().value(u"code").toString(), QStringLiteral("42501"));
    // Offsets must stay within -720 to 840 minutes, UTC-12 to UTC+14; one past either end, or
    // null, gets 400.
    for (const QJsonValue& tz : {QJsonValue(841), QJsonValue(-721), QJsonValue(QJsonValue::Null)}) {
      const auto bad = call(QString::fromLatin1(fn), {{"tz_offset_minutes", tz}});
      EXPECT_EQ(bad.status, 400) << bad.body.toStdString();
    }
  }
  // The aggregate is not readable through the API.
  EXPECT_EQ(server_->request("GET", QStringLiteral("/rest/v1/minutes"), {}, {{"Authorization", bearer_}}).status, 404);
}

TEST_F(LeaderboardServerTest, TheBoardIsAtMostAMinuteBehindAndSessionsEndingLaterWait) {
  insert(QStringLiteral("pomodoro_sessions"), {work(me_, QStringLiteral("2026-03-11T02:00:00Z"))});
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 1);
  insert(QStringLiteral("pomodoro_sessions"), {work(me_, QStringLiteral("2026-03-11T01:00:00Z"))});
  // The second session would make 2, but the board keeps the figures of the refresh made at the
  // first read.
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 1) << "within the minute the board keeps its figures";
  ageRefresh(59);
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 1);
  // 59 + 2 = 61 seconds since the refresh passes the minute, so this read refreshes.
  ageRefresh(2);
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 2);
  // A session ending after now waits for its end; the clock moving on a minute refreshes too.
  insert(QStringLiteral("pomodoro_sessions"), {work(me_, QStringLiteral("2026-03-11T02:40:00Z"))});
  // The refresh happens, but now is still 02:30 and the session ends at 02:40, so it is left out.
  ageRefresh(61);
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 2);
  // Moving the clock ten minutes both passes the minute and reaches the end, so the read counts 3.
  setClock(QStringLiteral("2026-03-11T02:40:00Z"));
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 3);
  // Deleting a session takes it off at the next refresh.
  const auto del =
      server_->request("DELETE", QStringLiteral("/rest/v1/pomodoro_sessions?ended_at=eq.2026-03-11T01:00:00Z"), {},
                       {{"Authorization", bearer_}});
  ASSERT_EQ(del.status, 204) << del.body.toStdString();
  // 61 seconds after the refresh at 02:40, the next read refreshes and drops the deleted session.
  setClock(QStringLiteral("2026-03-11T02:41:01Z"));
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 2);
}

TEST_F(LeaderboardServerTest, AFailedRefreshServesThePreviousFiguresAndIsRecorded) {
  insert(QStringLiteral("pomodoro_sessions"), {work(me_, QStringLiteral("2026-03-11T02:00:00Z"))});
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 1);
  // From here each refresh the server attempts fails.
  boardState({{"refresh_fails", true}});
  insert(QStringLiteral("pomodoro_sessions"), {work(me_, QStringLiteral("2026-03-11T01:00:00Z"))});
  // Past the minute, so the reads below attempt a refresh that fails.
  ageRefresh(61);
  for (const char* fn : {"leaderboard_top", "leaderboard_meta", "pomodoro_distribution", "top_countries"}) {
    SCOPED_TRACE(fn);
    // A failed refresh still answers every procedure with 200.
    EXPECT_EQ(call(QString::fromLatin1(fn), {{"tz_offset_minutes", kUtcPlus8}}).status, 200);
  }
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 1);
  // The recorded error starts with SQLSTATE 23514, a check violation.
  EXPECT_TRUE(boardState().value(u"last_error").toString().startsWith(QStringLiteral("23514"))) << "recorded";
  // Mended, the user marked then is counted at the next refresh.
  boardState({{"refresh_fails", false}});
  ageRefresh(61);
  EXPECT_EQ(myPomodoros(kUtcPlus8).value(0), 2);
}

// Each offset's standings are made once per refresh; offsets between quarter hours take the nearest.
TEST_F(LeaderboardServerTest, StandingsAreComputedOncePerRefreshAndOffset) {
  // Ends at 16:00 UTC, exactly local midnight in UTC+8, the first instant of today.
  insert(QStringLiteral("pomodoro_sessions"), {work(me_, QStringLiteral("2026-03-10T16:00:00Z"))});
  const qint64 generation = boardState().value(u"generation").toInteger();
  // The first reads after the insert refresh the board, so generation moves on.
  EXPECT_EQ(myPomodoros(kUtcPlus8), (QList<int>{1, 1, 1, 1, 1}));
  const qint64 refreshed = boardState().value(u"generation").toInteger();
  EXPECT_GT(refreshed, generation);
  // +8:07 rounds to +8:00, the nearest quarter hour, so repeated reads reuse its standings and the
  // session stays today's.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(myPomodoros(kUtcPlus8 + 7).value(0), 1);
  // 472 minutes lie 7 from 7:45 and 8 from 8:00, so the offset becomes +7:45, under which 16:00
  // UTC falls on the day before.
  EXPECT_EQ(myPomodoros(kUtcPlus8 - 8).value(0), 0) << "UTC+7:45: the session ended at 23:45 the day before";
  // generation counts refreshes, so computing the +7:45 standings within the same refresh leaves
  // it unchanged.
  EXPECT_EQ(boardState().value(u"generation").toInteger(), refreshed) << "no call refreshed again";
}

// A project that stored such rows before the rules applies the schema all the same; the rows stay
// and the board leaves them out.
TEST_F(LeaderboardServerTest, RowsStoredBeforeTheRulesStayOffTheBoard) {
  // Builds a raw row with any id, start and end, without work's derived start.
  auto legacy = [this](const QString& id, const QString& start, const QJsonValue& end, int minutes) {
    return QJsonObject{{"id", id},
                       {"user_id", me_},
                       {"type", "work"},
                       {"status", "completed"},
                       {"started_at", start},
                       {"ended_at", end},
                       {"duration_minutes", minutes}};
  };
  // In order: a BC start, a -infinity start, an infinity end, an end before its start, a
  // two-billion-minute duration with no end, and a start in the last year PostgreSQL timestamps
  // allow. None of them may count.
  const QJsonArray rows{
      legacy(QStringLiteral("bc"), QStringLiteral("3000-01-01 BC"), QStringLiteral("2026-03-11T02:00:00Z"), 25),
      legacy(QStringLiteral("minf"), QStringLiteral("-infinity"), QStringLiteral("2026-03-11T02:00:00Z"), 25),
      legacy(QStringLiteral("inf"), QStringLiteral("2026-03-11T01:00:00Z"), QStringLiteral("infinity"), 25),
      legacy(QStringLiteral("backwards"), QStringLiteral("2026-03-11T02:00:00Z"),
             QStringLiteral("2026-03-11T01:00:00Z"), 25),
      legacy(QStringLiteral("huge"), QStringLiteral("2026-03-11T00:00:00Z"), QJsonValue::Null, 2000000000),
      legacy(QStringLiteral("far"), QStringLiteral("294276-12-31T00:00:00Z"), QJsonValue::Null, 1440)};
  // A nickname and a country that the rules test refuses for new writes, stored here as if from
  // before the rules.
  const QJsonArray profiles{QJsonObject{
      {"user_id", me_}, {"nickname", QString(200000, QLatin1Char('x'))}, {"country", "Buy coins at evil.example"}}};
  // The schema route stores these rows first and then applies the schema over them.
  const auto applied = server_->request(
      "POST", QStringLiteral("/__test/schema"),
      QJsonDocument(QJsonObject{{"legacy_rows", QJsonObject{{"pomodoro_sessions", rows}, {"user_profiles", profiles}}}})
          .toJson(QJsonDocument::Compact),
      service());
  ASSERT_EQ(applied.status, 200) << applied.body.toStdString();
  insert(QStringLiteral("pomodoro_sessions"), {work(me_, QStringLiteral("2026-03-11T01:00:00Z"))});
  ageRefresh(61);
  // Only the valid 01:00 session counts, once in every window.
  EXPECT_EQ(myPomodoros(kUtcPlus8), (QList<int>{1, 1, 1, 1, 1}));
  // The refresh succeeded despite the legacy rows.
  EXPECT_TRUE(boardState().value(u"last_error").isNull());
  const QJsonObject mine = byWindow(QStringLiteral("leaderboard_top"), kUtcPlus8).value(QStringLiteral("day")).value(0);
  // The profile that breaks the rules is shown as the marker with no country, the same as a hidden
  // user.
  EXPECT_EQ(mine.value(u"nickname").toString(), QChar(0x2063) + QStringLiteral("anon"));
  EXPECT_TRUE(mine.value(u"country").isNull());
  // With the only profile invalid, no country has a row in any window.
  EXPECT_TRUE(byWindow(QStringLiteral("top_countries"), kUtcPlus8).isEmpty());
  // The rows are still there.
  const auto kept =
      server_->request("GET", QStringLiteral("/rest/v1/pomodoro_sessions?select=id"), {}, {{"Authorization", bearer_}});
  // Six legacy rows plus the one inserted above, all read under the caller's own token.
  EXPECT_EQ(QJsonDocument::fromJson(kept.body).array().size(), rows.size() + 1);
}

}  // namespace
}  // namespace qm
