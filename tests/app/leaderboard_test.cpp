// The leaderboard: one fetch of four procedures shared and cached for five minutes per signed-in user,
// Retry and refresh fetching anew, and the view's loading, failure, empty and content states; the
// history page shows its top tabs only while signed in.

#include "base/log.h"
#include "features/history/history_screen.h"
#include "features/history/leaderboard_provider.h"
#include "features/history/leaderboard_view.h"
#include "features/history/leaderboard_widgets.h"
#include "shell_fixture.h"
#include "support/fake_cloud_client.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

namespace qm {
namespace {

using history::HistoryScreen;
using history::LeaderboardNotifier;
using history::LeaderboardSnapshot;
using history::LeaderboardView;
using test::drainEvents;

// Opens the replies the cloud holds back.
class Gate final : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  // Emitted by release() to wake every rpc() call that is waiting on the gate.
  void opened();
};

// The four procedures answered from a board per user; replies can be held back or fail.
class BoardCloud final : public test::FakeCloudClient {
 public:
  // The name and params are recorded before any wait, so a held call already counts in `calls`. A
  // user with no seeded board gets an empty array.
  QCoro::Task<QJsonArray> rpc(QString name, QJsonObject params) override {
    calls << name;
    lastParams = params;
    // The user is read before the wait, so a held reply carries the board of whoever was signed in
    // when the call began, even if the user changes before release().
    const QString who = user ? user->id : QString();
    // The wait ends on the gate's signal or after ten seconds, whichever comes first. The failure
    // check below runs only after the wait.
    if (held) co_await qCoro(&gate, &Gate::opened, std::chrono::seconds(10));
    if (!failure.isEmpty()) throw CloudError(failure, QStringLiteral("PGRST202"), 404);
    const QJsonObject board = boards.value(who).toObject();
    co_return board.value(name).toArray();
  }
  // `held` is cleared before the signal, so calls made after release() return at once instead of
  // waiting for a second opening.
  void release() {
    held = false;
    Q_EMIT gate.opened();
  }
  // A board of `who` for the week: themselves first, then an anonymous user.
  void seed(const QString& who, int mine) {
    // %1 is the user id and %2 their count. The second row has a null user_id and an avg_per_day
    // given as a string, so the parser is fed both value kinds.
    const auto doc = QJsonDocument::fromJson(QStringLiteral(R"({
      "leaderboard_top": [
        {"window_kind":"week","rank":1,"user_id":"%1","nickname":"%1","country":"CN","pomodoros":%2,"avg_per_day":2.345},
        {"window_kind":"week","rank":2,"user_id":null,"nickname":"\u2063anon","country":null,"pomodoros":3,"avg_per_day":"0.5"}],
      "leaderboard_meta": [{"window_kind":"week","total_users":2,"my_rank":1,"my_pomodoros":%2,"my_user_id":"%1"}],
      "pomodoro_distribution": [{"window_kind":"week","pomodoros":3,"user_count":1},
                                {"window_kind":"week","pomodoros":%2,"user_count":1}],
      "top_countries": [{"window_kind":"week","country":"CN","user_count":1,"total_pomodoros":%2,"avg_pomodoros":"%2"}]
    })").arg(who).arg(mine).toUtf8());
    // Seeding the same user again replaces their whole board.
    boards.insert(who, doc.object());
  }

  // Every fetch adds four names and the list is never cleared, so the tests count fetches in steps
  // of four: 4, 8, 12, 16.
  QStringList calls;
  QJsonObject lastParams;
  QJsonObject boards;
  QString failure;
  bool held = false;
  Gate gate;
};

class LeaderboardTest : public test::ShellFixture {
 protected:
  // The locale is fixed to English so the texts compared below match. The log sink collects lines
  // for lines(), and the 480-minute offset is what reaches the procedures as tz_offset_minutes.
  void SetUp() override {
    patchSettings([](AppSettings a) {
      a.locale = "en";
      return a;
    });
    previousSink = log::setSink([this](const QString& line) { logLines << line; });
    registry->authServiceProvider().attach(&cloudClient);
    notifier().setOffsetMinutes([] { return 480; });
  }
  // The previous sink is restored first. The view is then destroyed with its host, and pending
  // events are drained before the fixture goes away.
  void TearDown() override {
    log::setSink(previousSink);
    host.reset();
    drainEvents();
  }
  // Signs in and out through the client, as the sign-in link and Log out do.
  void signIn(const QString& id) {
    // Events are drained so the sign-in has reached the notifier before the next step reads the
    // board.
    cloudClient.signInAs(CloudUser{id, id + "@example.com"});
    drainEvents();
  }
  void signOut() {
    test::await(cloudClient.signOut());
    drainEvents();
  }
  LeaderboardNotifier& notifier() { return history::leaderboardProvider(*registry); }
  LeaderboardSnapshot read() { return test::await(notifier().read()); }
  // Collects the captured log lines that begin with `prefix`, in the order they were logged.
  QStringList lines(const QString& prefix) const {
    QStringList out;
    for (const QString& l : logLines) {
      if (l.startsWith(prefix)) out << l;
    }
    return out;
  }
  // The view is a child of `host`, which the fixture owns. Replacing or resetting `host` deletes
  // the view, so `view` is valid only while `host` is.
  LeaderboardView& showView() {
    host = std::make_unique<QWidget>();
    host->resize(360, 700);
    view = new LeaderboardView(*registry, *theme, host.get());
    view->resize(360, 700);
    host->show();
    drainEvents();
    return *view;
  }

  BoardCloud cloudClient;
  QStringList logLines;
  log::Sink previousSink;
  std::unique_ptr<QWidget> host;
  LeaderboardView* view = nullptr;
};

TEST_F(LeaderboardTest, ReadsWithinFiveMinutesShareOneFetchOfTheFourProcedures) {
  cloudClient.seed(QStringLiteral("u1"), 9);
  signIn(QStringLiteral("u1"));
  const LeaderboardSnapshot first = read();
  EXPECT_EQ(cloudClient.calls, (QStringList{"leaderboard_top", "leaderboard_meta", "pomodoro_distribution",
                                            "top_countries"}));
  EXPECT_EQ(cloudClient.lastParams, (QJsonObject{{"tz_offset_minutes", 480}}));
  EXPECT_EQ(first.rows.value("week").size(), 2);
  EXPECT_EQ(first.fetchedAt, clock.now());
  EXPECT_EQ(lines("[lb] calling 4 RPCs"), QStringList{"[lb] calling 4 RPCs tz=480 user=u1"});
  EXPECT_EQ(lines("[lb] grouped: rows=").size(), 1);

  // A read at 299 s returns the cached board and makes no calls. One more second, at 300 s,
  // fetches again and brings the count to 8.
  clock.advanceSecs(299);
  EXPECT_EQ(read().fetchedAt, first.fetchedAt);
  EXPECT_EQ(cloudClient.calls.size(), 4);
  EXPECT_EQ(lines("[lb] returning cached snapshot"), QStringList{"[lb] returning cached snapshot, age=299s"});

  clock.advanceSecs(1);
  EXPECT_EQ(read().fetchedAt, clock.now());
  EXPECT_EQ(cloudClient.calls.size(), 8);

  // Two reads at the same moment: one fetch.
  notifier().invalidate();
  // The first invalidate fetches at once, adding calls 9 to 12. The second fetch is held, adding
  // calls 13 to 16. Both reads join that held fetch, so calls stay at 16 and fetchCount is 4: the
  // first fetch, the one at 300 s, and one per invalidate.
  cloudClient.held = true;
  notifier().invalidate();
  auto a = notifier().read();
  auto b = notifier().read();
  cloudClient.release();
  EXPECT_EQ(test::await(std::move(a)).fetchedAt, test::await(std::move(b)).fetchedAt);
  EXPECT_EQ(cloudClient.calls.size(), 16);  // the two reads made no calls of their own
  EXPECT_EQ(notifier().fetchCount(), 4);
}

TEST_F(LeaderboardTest, AnotherUserNeverSeesThePreviousUsersBoard) {
  cloudClient.seed(QStringLiteral("u1"), 9);
  cloudClient.seed(QStringLiteral("u2"), 4);
  signIn(QStringLiteral("u1"));
  EXPECT_EQ(read().rows.value("week")[0].userId, "u1");

  // Within five minutes another account signs in: its own board, fetched anew.
  signIn(QStringLiteral("u2"));
  // Neither the current data nor a previous one kept for display may still be u1's board.
  EXPECT_FALSE(notifier().state().dataOrPrevious() && notifier().state().dataOrPrevious()->rows.value("week")[0].userId == "u1");
  EXPECT_EQ(read().rows.value("week")[0].userId, "u2");

  // A fetch for u2 still under way when u2 signs out and u1 signs in is dropped.
  notifier().invalidate();
  // This fetch is held with u2 as its user. After the sign-out clears the data and u1 signs in,
  // its u2 reply arrives late and must not become the board read below.
  cloudClient.held = true;
  notifier().invalidate();
  signOut();
  EXPECT_FALSE(notifier().state().hasData());
  signIn(QStringLiteral("u1"));
  cloudClient.release();
  drainEvents();
  EXPECT_EQ(read().rows.value("week")[0].userId, "u1");
}

TEST_F(LeaderboardTest, FailsWithoutCloudOrUserAndAFailedFetchShowsNothingStale) {
  // With no cloud client attached, a read fails with LeaderboardUnavailable and logs that the
  // client is missing.
  registry->authServiceProvider().attach(nullptr);
  EXPECT_THROW(read(), history::LeaderboardUnavailable);
  EXPECT_EQ(lines("[lb] supabase"), QStringList{"[lb] supabase client is null — not configured"});

  registry->authServiceProvider().attach(&cloudClient);
  signOut();
  // Caught by hand so the reason carried by the exception can be checked.
  try {
    read();
    ADD_FAILURE() << "no error";
  } catch (const history::LeaderboardUnavailable& e) {
    EXPECT_EQ(e.reason(), "not_signed_in");
  }
  EXPECT_EQ(lines("[lb] no signed-in user").size(), 1);

  cloudClient.seed(QStringLiteral("u1"), 9);
  signIn(QStringLiteral("u1"));
  read();
  cloudClient.failure = QStringLiteral("Could not find the function public.leaderboard_top");
  // 301 s takes the read past the cache. The fetch fails, and the state holds only the error, not
  // the board fetched before.
  clock.advanceSecs(301);
  EXPECT_THROW(read(), CloudError);
  EXPECT_TRUE(notifier().state().hasError());
  EXPECT_FALSE(notifier().state().hasData());
  ASSERT_EQ(lines("[lb] RPC failed: ").size(), 1);
  // The logged failure begins with the message and continues on further lines.
  EXPECT_TRUE(lines("[lb] RPC failed: ")[0].startsWith(
      "[lb] RPC failed: Could not find the function public.leaderboard_top\n"));
}

TEST_F(LeaderboardTest, ViewShowsLoadingThenContentWithNamesAndTheRankLine) {
  cloudClient.seed(QStringLiteral("u1"), 9);
  signIn(QStringLiteral("u1"));
  // Replies are held so the view stays in Loading with its refresh button disabled, until
  // release().
  cloudClient.held = true;
  LeaderboardView& v = showView();
  EXPECT_EQ(v.pageState(), LeaderboardView::PageState::Loading);
  auto* refresh = v.findChild<QToolButton*>("leaderboardRefresh");
  ASSERT_TRUE(refresh);
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_EQ(refresh->toolTip(), "Refreshes every minute · tap to refresh now");
  EXPECT_EQ(v.findChild<QLabel*>("leaderboardSubtitle")->text(), "Counted as 25-min standard pomodoros");
  cloudClient.release();

  // Today has nobody; the week has the board.
  QM_WAIT_TRUE(v.pageState() == LeaderboardView::PageState::Empty);
  EXPECT_EQ(v.findChild<QLabel*>("leaderboardEmpty")->text(), "No one on the board yet — go grow the first tomato");
  EXPECT_TRUE(refresh->isEnabled());
  v.findChild<QPushButton*>("leaderboardTabWeek")->click();
  EXPECT_EQ(v.pageState(), LeaderboardView::PageState::Content);
  // The first row is the signed-in user and is marked as theirs. The row with a null user_id shows
  // as "Anonymous".
  EXPECT_EQ(v.list()->nameAt(0), "u1");
  EXPECT_TRUE(v.list()->isMine(0));
  EXPECT_EQ(v.list()->nameAt(1), "Anonymous");
  EXPECT_FALSE(v.list()->isMine(1));
  EXPECT_EQ(v.findChild<QLabel*>("leaderboardChartTitle")->text(), "Week pomodoro distribution");
  EXPECT_EQ(v.findChild<QLabel*>("leaderboardRankLine")->text(), "Rank 1 · ahead of 50% of users");
  EXPECT_EQ(v.chart()->points().size(), 2);
  // 130 s after the fetch, the subtitle reads "2m ago" once the view is hidden and shown again.
  clock.advanceSecs(130);
  v.hide();
  v.show();
  EXPECT_EQ(v.findChild<QLabel*>("leaderboardSubtitle")->text(), "Counted as 25-min standard pomodoros · 2m ago");
  // Pictures for people: both languages and themes, narrow and wide.
  for (const char* language : {"en", "zh"}) {
    patchSettings([language](AppSettings a) {
      a.locale = QString::fromLatin1(language);
      return a;
    });
    for (const char* mode : {"light", "dark"}) {
      theme->setMode(QString::fromLatin1(mode), false);
      for (int width : {360, 1200}) {
        host->resize(width, 760);
        v.resize(width, 760);
        drainEvents();
        v.grab().save(test::screensDir() + QStringLiteral("/leaderboard-%1-%2-%3.png").arg(language, mode).arg(width));
      }
    }
  }
  EXPECT_EQ(v.findChild<QPushButton*>("leaderboardTabWeek")->text(), "本周");
  EXPECT_EQ(v.findChild<QLabel*>("leaderboardRankLine")->text(), "你排名 1，超过 50% 的用户");
}

TEST_F(LeaderboardTest, FailureShowsTheErrorAndRetryFetchesAnew) {
  cloudClient.seed(QStringLiteral("u1"), 9);
  signIn(QStringLiteral("u1"));
  cloudClient.failure = QStringLiteral("network unreachable");
  LeaderboardView& v = showView();
  QM_WAIT_TRUE(v.pageState() == LeaderboardView::PageState::Failure);
  EXPECT_EQ(v.findChild<QLabel*>("leaderboardFailureTitle")->text(), "Failed to load");
  auto* error = v.findChild<QLabel*>("leaderboardError");
  EXPECT_EQ(error->text(), "network unreachable");
  EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);

  cloudClient.failure.clear();
  v.findChild<QPushButton*>("leaderboardRetry")->click();
  QM_WAIT_TRUE(v.pageState() == LeaderboardView::PageState::Empty);
  // The failed first fetch made four calls and Retry made four more.
  EXPECT_EQ(cloudClient.calls.size(), 8);

  // The refresh button always fetches; a failure then hides the board it had.
  cloudClient.failure = QStringLiteral("timeout");
  // Window 1 is the week, which the board from Retry fills.
  v.setWindow(1);
  ASSERT_EQ(v.pageState(), LeaderboardView::PageState::Content);
  // Refresh fetches even though the cache is still fresh, bringing the calls to 12. Its failure
  // replaces the board with the Failure state.
  v.findChild<QToolButton*>("leaderboardRefresh")->click();
  QM_WAIT_TRUE(v.pageState() == LeaderboardView::PageState::Failure);
  EXPECT_EQ(cloudClient.calls.size(), 12);
}

TEST_F(LeaderboardTest, HistoryTopTabsShowOnlyWhileSignedInAndTheViewStartsAtToday) {
  cloudClient.seed(QStringLiteral("u1"), 9);
  host = std::make_unique<QWidget>();
  host->resize(360, 700);
  auto* page = new HistoryScreen(*registry, *theme, host.get());
  page->resize(360, 700);
  host->show();
  drainEvents();
  auto* tabs = page->findChild<QWidget*>("historyTopTabs");
  ASSERT_TRUE(tabs);
  // While signed out, the history page hides its top tabs.
  EXPECT_FALSE(tabs->isVisible());

  signIn(QStringLiteral("u1"));
  EXPECT_TRUE(tabs->isVisible());
  EXPECT_EQ(page->findChild<QPushButton*>("historyTopLeaderboard")->text(), "Leaderboard");
  EXPECT_EQ(page->findChild<QPushButton*>("historyTopWarehouse")->text(), "My Warehouse");
  page->findChild<QPushButton*>("historyTopLeaderboard")->click();
  ASSERT_TRUE(page->leaderboard());
  QM_WAIT_TRUE(page->leaderboard()->pageState() == LeaderboardView::PageState::Empty);
  page->leaderboard()->setWindow(1);
  EXPECT_EQ(page->leaderboard()->window(), "week");

  // Leaving the board and coming back opens it at the day window again. The board comes from the
  // cache without new calls.
  page->findChild<QPushButton*>("historyTopWarehouse")->click();
  page->findChild<QPushButton*>("historyTopLeaderboard")->click();
  ASSERT_TRUE(page->leaderboard());
  EXPECT_EQ(page->leaderboard()->window(), "day");
  EXPECT_EQ(cloudClient.calls.size(), 4);  // the board came from the cache

  // Signing out hides the tabs, switches the page back to Warehouse and removes the leaderboard
  // view.
  signOut();
  EXPECT_FALSE(tabs->isVisible());
  EXPECT_EQ(page->topTab(), HistoryScreen::TopTab::Warehouse);
  EXPECT_FALSE(page->leaderboard());
}

}  // namespace
}  // namespace qm

#include "leaderboard_test.moc"
