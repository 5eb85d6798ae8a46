/*
 * Builds a simulated multi-device setup against a test cloud server and checks that it converges.
 * FlakyCloud wraps the real client: it counts requests, fails them while offline, refuses chosen
 * row ids, runs test hooks after selects and upserts, and can fail an upsert after the server
 * stored it. Device wires a private database, repositories, client, FlakyCloud and sync service
 * around a skewed clock. Simulation creates two users, records every local change to pending rows
 * in a ledger, and marks each change acknowledged once a sync leaves the row with synced_at set.
 * check() first settles, running rounds of syncs until nothing moves. It then compares each device
 * to the server, checks tomato counts, and confirms that no acknowledged write was lost.
 */
#include "convergence_harness.h"

#include "base/log.h"
#include "data/local/daos/profile_dao.h"
#include "data/local/daos/settings_dao.h"
#include "data/sync/client/storage.h"
#include "support/await.h"
#include "support/cloud_test_server.h"

#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>
#include <QUuid>

#include <SQLiteCpp/SQLiteCpp.h>

namespace qm::convergence {

using namespace Qt::StringLiterals;

using test::await;

namespace {

// Time columns. serverValues parses their ISO text into whole epoch seconds, the integer form they
// have locally, so the two sides compare as equal strings; milliseconds are dropped.
const QSet<QString>& instantColumns() {
  static const QSet<QString> c{u"created_at"_s,  u"updated_at"_s,      u"deleted_at"_s,           u"completed_at"_s,
                               u"deadline"_s,    u"reminder_at"_s,     u"repeat_end_date"_s,      u"repeat_instance_date"_s,
                               u"started_at"_s,  u"ended_at"_s,        u"last_reminded_at"_s,     u"synced_at"_s};
  return c;
}

// Booleans, stored locally as integers; localRows writes them as "true"/"false" to match the JSON
// booleans the server returns.
const QSet<QString>& flagColumns() {
  static const QSet<QString> c{u"is_completed"_s, u"is_pinned"_s, u"deadline_is_date_only"_s, u"is_template"_s};
  return c;
}

// Columns that never travel; the comparison leaves them out.
bool localOnly(const QString& column) {
  return column == u"synced_at"_s || column == u"last_reminded_at"_s;
}

// Shared by gate() when the device is offline and by upsert() when it simulates a lost answer, so
// both surface to the sync code as a CloudError.
[[noreturn]] void networkDown(const QString& what) {
  throw CloudError(QStringLiteral("Network unreachable (simulated) during ") + what);
}

}  // namespace

// ---- FlakyCloud ------------------------------------------------------------------------------

void FlakyCloud::gate(const QString& what) {
  // Throws before counting, so requests tried while offline are not counted in requests or
  // requestsByTable; `what` is a table name, an RPC name or "refresh".
  if (offline) networkDown(what);
  ++requests;
  ++requestsByTable[what];
}

// These pass-throughs skip gate(), so restoring, link reading and sign-in work even while offline
// and are not counted.
QCoro::Task<> FlakyCloud::restoreSession() { co_await inner_.restoreSession(); }
QCoro::Task<LinkSession> FlakyCloud::readLink(QUrl link) { co_return co_await inner_.readLink(std::move(link)); }
QCoro::Task<> FlakyCloud::adoptLinkSession(LinkSession session) { co_await inner_.adoptLinkSession(std::move(session)); }
QCoro::Task<CloudUser> FlakyCloud::sessionFromLink(QUrl link) { co_return co_await inner_.sessionFromLink(std::move(link)); }
// Gated, so an offline device fails its token refresh like any other request.
QCoro::Task<> FlakyCloud::refreshSession() {
  gate(QStringLiteral("refresh"));
  co_await inner_.refreshSession();
}
// Signing out forgets the session here whatever the network does.
QCoro::Task<> FlakyCloud::signOut() { co_await inner_.signOut(); }

// The table name is copied before the query is moved. The hook runs after the server answered but
// before the rows reach the sync code, and it stays set, so it fires on every select until
// cleared.
QCoro::Task<QJsonArray> FlakyCloud::select(CloudSelect query) {
  gate(query.table);
  const QString table = query.table;
  QJsonArray rows = co_await inner_.select(std::move(query));
  if (onSelectAnswered) co_await onSelectAnswered(table, rows);
  co_return rows;
}

QCoro::Task<std::optional<QJsonObject>> FlakyCloud::selectOne(CloudSelect query) {
  gate(query.table);
  co_return co_await inner_.selectOne(std::move(query));
}

// Order of steps: gate, refusal before anything reaches the server (a 403 carrying code 42501),
// the real write, the one-shot hook, then the simulated lost answer. A refused row is therefore
// never stored; a failAfterCommit row is stored but reported as failed.
QCoro::Task<QJsonObject> FlakyCloud::upsert(QString table, QJsonObject row, QString onConflict) {
  gate(table);
  if (refusedIds.contains(row.value(QStringLiteral("id")).toString())) {
    throw CloudError(QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table),
                     QStringLiteral("42501"), 403);
  }
  QJsonObject stored = co_await inner_.upsert(table, std::move(row), std::move(onConflict));
  if (onUpsertAnswered) {
    // Moved out and cleared before awaiting, so it fires on one upsert only; the test must assign
    // it again to fire twice.
    auto hook = std::move(onUpsertAnswered);
    onUpsertAnswered = nullptr;
    co_await hook(table, stored);
  }
  // Counts down per upsert. With failAfterCommit at 2, the next two upserts are stored on the
  // server but raise to the caller, as if their answers were lost.
  if (failAfterCommit > 0) {
    --failAfterCommit;
    networkDown(QStringLiteral("the answer to an upsert of ") + table);
  }
  co_return stored;
}

QCoro::Task<QJsonArray> FlakyCloud::rpc(QString name, QJsonObject params) {
  gate(name);
  co_return co_await inner_.rpc(std::move(name), std::move(params));
}

// The offline flag is read when each change arrives, not when subscribing, so a device taken
// offline later drops the events and can only learn of those changes by pulling.
void FlakyCloud::subscribe(QString channel, QStringList tables, ChangeListener listener) {
  // An offline device hears nothing.
  inner_.subscribe(std::move(channel), std::move(tables),
                   [this, listener = std::move(listener)](const QString& table, const QString& type,
                                                          const std::optional<QJsonObject>& record) {
                     if (!offline) listener(table, type, record);
                   });
}

// ---- Device ----------------------------------------------------------------------------------

Device::Device(QString deviceName, const FakeClock& base, qint64 skewSecs, test::CloudTestServer& server,
               int tokenLifetime)
    : name(std::move(deviceName)), clock(base, skewSecs), tokenSeconds(tokenLifetime) {
  // Each device has its own database file under its own directory, stamped by its skewed clock.
  db = std::make_unique<AppDatabase>(dir.file(QString::fromLatin1(AppDatabase::fileName)), clock);
  // Starts with no signed-in user; Simulation::signIn sets the user afterwards.
  auth.setSnapshot(AuthStateSnapshot{true, std::nullopt});
  tasks = std::make_unique<TaskRepository>(*db, auth, reminders);
  sessions = std::make_unique<PomodoroRepository>(*db, auth);
  attributions = std::make_unique<SessionAttributionRepository>(*db, auth);
  settings = std::make_unique<SettingsRepository>(SettingsDao(*db));
  profiles = std::make_unique<ProfileRepository>(ProfileDao(*db), clock);
  CloudClientOptions o;
  o.url = server.url();
  o.anonKey = server.anonKey();
  o.log = [](const QString& line) { log::debug(line); };
  o.storage = std::make_shared<cloud::MemoryStorage>();
  o.requestTimeoutMs = 5000;
  // Automatic refresh is on only for lifetimes of 600 s or more. A short lifetime such as 3 s
  // leaves it off, so an expired token reaches the sync code.
  o.autoRefresh = tokenSeconds >= 600;
  client = std::make_unique<cloud::SupabaseClient>(o);
  // FlakyCloud holds the real client by reference, so it is built after it.
  cloud = std::make_unique<FlakyCloud>(*client);
  sync = makeSyncService(*this);
}

Device::~Device() {
  // Realtime is stopped before events are drained, so no change callback is still queued when the
  // members go away.
  if (sync) sync->stopRealtime();
  test::drainEvents();
}

// ---- Rows ------------------------------------------------------------------------------------

QString rowKey(const QString& table, const RowValues& row) {
  // Attributions have no id of their own and are keyed "session_id|task_id"; every other table is
  // keyed by id.
  if (table == u"session_attributions"_s) return row.value(u"session_id"_s) + u'|' + row.value(u"task_id"_s);
  return row.value(u"id"_s);
}

// Gives each column a string form shared with serverValues: NULL becomes "null", flags become
// true/false, integers become decimal text, and anything else its text. With pendingOnly set, only
// rows whose synced_at is NULL are read.
QMap<QString, RowValues> localRows(Device& d, const QString& table, bool pendingOnly) {
  // `table` is one of the three synced tables, never user text.
  const QString sql = QStringLiteral("SELECT * FROM ") + table + (pendingOnly ? u" WHERE synced_at IS NULL"_s : QString());
  auto read = d.db->run([sql](SQLite::Database& c) {
    QList<RowValues> rows;
    SQLite::Statement st(c, sql.toStdString());
    while (st.executeStep()) {
      RowValues r;
      for (int i = 0; i < st.getColumnCount(); ++i) {
        const QString name = QString::fromUtf8(st.getColumnName(i));
        const SQLite::Column col = st.getColumn(i);
        QString v;
        if (col.isNull()) v = u"null"_s;
        else if (flagColumns().contains(name)) v = col.getInt64() ? u"true"_s : u"false"_s;
        else if (col.isInteger()) v = QString::number(col.getInt64());
        else v = QString::fromStdString(col.getString());
        r.insert(name, v);
      }
      rows.append(r);
    }
    return rows;
  });
  QMap<QString, RowValues> out;
  // Rows are keyed by rowKey; a later row with the same key would replace an earlier one.
  for (const RowValues& r : await(test::asTask(std::move(read)))) out.insert(rowKey(table, r), r);
  return out;
}

// Mirrors localRows for a server row: null or missing values become "null", JSON booleans
// "true"/"false", numbers integer text. A time column that does not parse is kept as "unparsable:"
// plus its raw text, so a comparison shows it rather than matching by accident.
RowValues serverValues(const QString& table, const QJsonObject& row) {
  Q_UNUSED(table);
  RowValues r;
  for (auto it = row.begin(); it != row.end(); ++it) {
    const QJsonValue v = it.value();
    QString s;
    if (v.isNull() || v.isUndefined()) s = u"null"_s;
    else if (v.isBool()) s = v.toBool() ? u"true"_s : u"false"_s;
    else if (v.isDouble()) s = QString::number(v.toInteger());
    else if (instantColumns().contains(it.key())) {
      const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
      s = t.isValid() ? QString::number(t.toSecsSinceEpoch()) : u"unparsable:"_s + v.toString();
    } else s = v.toString();
    r.insert(it.key(), s);
  }
  return r;
}

// Adds a section only for non-empty lists, headed by the full count but showing at most 20 lines;
// for example, 25 divergences give "divergences (25):" followed by the first 20.
QString Outcome::describe() const {
  QStringList parts;
  const auto add = [&parts](const char* what, const QStringList& lines) {
    if (lines.isEmpty()) return;
    parts << QStringLiteral("%1 (%2):").arg(QLatin1String(what)).arg(lines.size());
    for (const QString& l : lines.mid(0, 20)) parts << u"  "_s + l;
  };
  add("unsettled", unsettled);
  add("divergences", divergences);
  add("lost writes", lostWrites);
  add("rows under another user", crossUser);
  add("tomato counts", countMismatches);
  return parts.join(u'\n');
}

// ---- Simulation: set-up, sign-in, sync -------------------------------------------------------

Simulation::Simulation(test::CloudTestServer& server, quint64 seed, SimOptions options)
    : server_(server), rng_(seed), seed_(seed), options_(options) {
  // A random tag makes each run's emails unique, so repeated runs with the same seed can create
  // users on one shared server.
  const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
  for (const char* n : {"A", "B"}) {
    SimUser u;
    u.name = QString::fromLatin1(n);
    u.email = QStringLiteral("%1-%2-%3@example.com").arg(u.name.toLower(), tag).arg(seed);
    u.id = server_.createUser(u.email).value(u"id"_s).toString();
    users_.append(u);
  }
  note(QStringLiteral("seed %1, %2 devices, %3 steps").arg(seed).arg(options_.devices).arg(options_.steps));
  for (int i = 0; i < options_.devices; ++i) {
    // Devices minutes apart: the first on time, the others up to five minutes either way.
    const qint64 skew = i == 0 ? 0 : std::uniform_int_distribution<qint64>(-300, 300)(rng_);
    devices_.push_back(std::make_unique<Device>(QStringLiteral("d%1").arg(i), time_, skew, server_, options_.tokenSeconds));
    note(QStringLiteral("d%1: clock skew %2 s").arg(i).arg(skew));
    // Every device starts signed in as the first user (A).
    signIn(i, 0);
  }
}

Simulation::~Simulation() = default;

void Simulation::note(const QString& line) {
  // Each log line is prefixed with the current step, right-aligned in three characters, so the
  // replay reads in step order.
  log_ << QStringLiteral("[%1] %2").arg(step_, 3).arg(line);
}

void Simulation::signIn(int i, int u) {
  Device& d = device(i);
  const SimUser& who = users_[u];
  // Goes through FlakyCloud::sessionFromLink, which is not gated, so signing in works even while
  // offline; the minted session has the device's token lifetime.
  await(d.cloud->sessionFromLink(test::CloudTestServer::callbackLink(server_.mintSession(who.email, d.tokenSeconds))));
  d.user = who;
  d.auth.setSnapshot(AuthStateSnapshot{true, AuthUser{who.id, who.email}});
  // As the shell does on sign-in: rows written signed out go to the new user.
  await(d.tasks->claimOrphans(who.id));
  await(d.sessions->claimOrphans(who.id));
  if (d.realtime) d.sync->startRealtime(who.id);
  note(QStringLiteral("%1: signed in as %2").arg(d.name, who.name));
  // Runs after the orphans are claimed, so the ledger records those rows under the new owner.
  recordWrites(i);
}

void Simulation::signOut(int i) {
  Device& d = device(i);
  d.sync->stopRealtime();
  // Not gated, so the session is forgotten locally even while offline.
  await(d.cloud->signOut());
  d.user.reset();
  d.auth.setSnapshot(AuthStateSnapshot{true, std::nullopt});
  note(QStringLiteral("%1: signed out").arg(d.name));
}

bool Simulation::syncDevice(int i) {
  Device& d = device(i);
  bool ok = true;
  try {
    // A sync may run for up to 60 s. Any exception counts as failure, but ackWrites and traceRows
    // still run, so rows pushed before the failure are still acknowledged.
    const SyncStatus s = await(d.sync->syncNow(), 60000);
    note(QStringLiteral("%1: sync -> %2").arg(d.name, s.message.value_or(u"(no message)"_s)));
  } catch (const std::exception& e) {
    note(QStringLiteral("%1: sync raised: %2").arg(d.name, QString::fromUtf8(e.what())));
    ok = false;
  }
  ackWrites(i);
  traceRows(i);
  return ok;
}

// QM_CONVERGENCE_TRACE=<id prefix>[,…] or "*": the replay shows those rows on the device after each of its syncs.
void Simulation::traceRows(int i) {
  // Static, so the variable is read once per process.
  static const QStringList prefixes = qEnvironmentVariable("QM_CONVERGENCE_TRACE").split(u',', Qt::SkipEmptyParts);
  if (prefixes.isEmpty()) return;
  for (const QString& table : {u"tasks"_s, u"pomodoro_sessions"_s, u"session_attributions"_s}) {
    const auto rows = localRows(device(i), table);
    for (auto it = rows.begin(); it != rows.end(); ++it)
      for (const QString& p : prefixes)
        if (p == u"*"_s || it.key().startsWith(p)) {
          QStringList shown;
          // Only these columns are shown, and only when the row has them, to keep trace lines
          // short.
          for (const char* c : {"updated_at", "synced_at", "completed_pomodoros", "deleted_at", "title"})
            if (it.value().contains(QLatin1String(c))) shown << QLatin1String(c) + u'=' + it.value().value(QLatin1String(c));
          note(QStringLiteral("%1: trace %2 %3: %4").arg(device(i).name, table, it.key().left(8), shown.join(u' ')));
        }
  }
}

// ---- Ledger ----------------------------------------------------------------------------------

void Simulation::recordWrites(int i) {
  // Each changed pending row, without its local-only columns, becomes a Write recording the
  // device, key, owner (empty if NULL), updated_at and step. lastSeen_ skips a pending row
  // unchanged since the last call, so calling this twice adds nothing.
  Device& d = device(i);
  for (const QString& table : {u"tasks"_s, u"pomodoro_sessions"_s, u"session_attributions"_s}) {
    const auto rows = localRows(d, table, true);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      RowValues values = it.value();
      for (const QString& c : {u"synced_at"_s, u"last_reminded_at"_s}) values.remove(c);
      // The key includes the device name, so one row pending on two devices is tracked per device.
      const QString seenKey = d.name + u'|' + table + u'|' + it.key();
      if (lastSeen_.value(seenKey) == values) continue;
      lastSeen_.insert(seenKey, values);
      const QString owner = values.value(u"user_id"_s);
      ledger_.append(Write{i, table, it.key(), owner == u"null"_s ? QString() : owner,
                           values.value(u"updated_at"_s).toLongLong(), values, step_});
    }
  }
}

// A write counts as acknowledged once its row exists on its device with synced_at set; every older
// unacknowledged write to that row is acknowledged too. Each table is read at most once per call.
void Simulation::ackWrites(int i) {
  Device& d = device(i);
  QHash<QString, QMap<QString, RowValues>> rows;
  for (Write& w : ledger_) {
    if (w.device != i || w.acked) continue;
    if (!rows.contains(w.table)) rows.insert(w.table, localRows(d, w.table));
    const RowValues local = rows[w.table].value(w.key);
    if (!local.isEmpty() && local.value(u"synced_at"_s) != u"null"_s) w.acked = true;
  }
}

// Authenticates with the service key in both headers instead of a user token, and returns every
// row; compareDevice and check then filter by user_id themselves. Any status other than 200
// throws.
QJsonArray Simulation::serverRows(const QString& table) const {
  const QByteArray key = server_.serviceKey().toUtf8();
  const auto reply = server_.request("GET", QStringLiteral("/rest/v1/") + table + u"?select=*"_s, {},
                                     {{"apikey", key}, {"Authorization", "Bearer " + key}});
  if (reply.status != 200)
    throw std::runtime_error(QStringLiteral("reading %1 answered %2").arg(table).arg(reply.status).toStdString());
  return QJsonDocument::fromJson(reply.body).array();
}

// ---- Checks ----------------------------------------------------------------------------------

void Simulation::settle(Outcome& out) {
  // Every fault and hook is cleared and realtime stopped, so from here on data moves only through
  // explicit syncs.
  note(u"settle: every device online, realtime off"_s);
  for (int i = 0; i < int(devices_.size()); ++i) {
    Device& d = device(i);
    d.cloud->offline = false;
    d.cloud->failAfterCommit = 0;
    d.cloud->onUpsertAnswered = nullptr;
    d.cloud->onSelectAnswered = nullptr;
    d.sync->stopRealtime();
    d.realtime = false;
  }
  test::drainEvents(20);
  // A device that holds unsent rows of someone who signed out hands them over when that person signs in
  // again: the final round signs each device in as the owner of its pending rows, one after the other.
  for (int i = 0; i < int(devices_.size()); ++i) {
    // A device left signed out returns as the first user.
    if (!device(i).user) signIn(i, 0);
  }
  // Counts only rows the current user can push: their own rows and unowned ones. Rows of another
  // user are handled after the rounds.
  const auto pendingOf = [this](int i) {
    Device& d = device(i);
    int n = 0;
    for (const QString& table : {u"tasks"_s, u"pomodoro_sessions"_s, u"session_attributions"_s})
      for (const RowValues& r : localRows(d, table, true))
        if (r.value(u"user_id"_s) == d.user->id || r.value(u"user_id"_s) == u"null"_s) ++n;
    return n;
  };
  // Settled: a whole round in which no device had anything to push and the server did not change, so
  // every device has pulled the last change of every other.
  const auto fingerprint = [this]() {
    QStringList rows;
    for (const QString& table : {u"tasks"_s, u"pomodoro_sessions"_s, u"session_attributions"_s})
      for (const QJsonValue v : serverRows(table)) {
        const RowValues r = serverValues(table, v.toObject());
        rows << table + u'|' + rowKey(table, r) + u'|' + r.value(u"change_seq"_s) + u'|' + r.value(u"updated_at"_s);
      }
    rows.sort();
    return rows;
  };
  // At most 8 rounds. Pending rows are summed before and after each pass over the devices, and a
  // round settles only if both sums are zero and the server is unchanged. For example, if d0
  // pushes a row in round 1, the fingerprint changes, so round 2 runs and d1 pulls it.
  const auto rounds = [&]() {
    for (int round = 0; round < 8; ++round) {
      int pending = 0;
      const QStringList before = fingerprint();
      for (int i = 0; i < int(devices_.size()); ++i) {
        pending += pendingOf(i);
        // A sync that raises is recorded, but the round goes on with the other devices.
        if (!syncDevice(i)) out.unsettled << QStringLiteral("%1: a sync of the final round raised").arg(device(i).name);
      }
      for (int i = 0; i < int(devices_.size()); ++i) pending += pendingOf(i);
      if (pending == 0 && fingerprint() == before) return true;
    }
    return false;
  };
  if (!rounds()) out.unsettled << u"rows still pending after 8 rounds of syncs on every device"_s;
  // Rows left pending under another owner: that owner signs in there and the rounds run again.
  for (int i = 0; i < int(devices_.size()); ++i) {
    Device& d = device(i);
    for (int u = 0; u < users_.size(); ++u) {
      if (users_[u].id == d.user->id) continue;
      bool holds = false;
      for (const QString& table : {u"tasks"_s, u"pomodoro_sessions"_s, u"session_attributions"_s})
        for (const RowValues& r : localRows(d, table, true)) holds |= r.value(u"user_id"_s) == users_[u].id;
      if (!holds) continue;
      compareDevice(i, out);  // as the current user, before leaving
      signOut(i);
      signIn(i, u);
      if (!rounds()) out.unsettled << QStringLiteral("%1: rows still pending after %2 came back").arg(d.name, users_[u].name);
    }
  }
}

// For each table, builds the server's and the device's rows of the signed-in user, keyed by
// rowKey. It reports rows found on one side only and every local column whose value differs,
// skipping local-only columns. A column missing on the server shows as "(absent)"; columns only
// the server has are not checked.
void Simulation::compareDevice(int i, Outcome& out) {
  Device& d = device(i);
  const QString uid = d.user->id;
  for (const QString& table : {u"tasks"_s, u"pomodoro_sessions"_s, u"session_attributions"_s}) {
    QMap<QString, RowValues> remote;
    for (const QJsonValue v : serverRows(table)) {
      const RowValues r = serverValues(table, v.toObject());
      if (r.value(u"user_id"_s) == uid) remote.insert(rowKey(table, r), r);
    }
    QMap<QString, RowValues> local;
    const auto all = localRows(d, table);
    for (auto it = all.begin(); it != all.end(); ++it)
      if (it.value().value(u"user_id"_s) == uid) local.insert(it.key(), it.value());
    for (auto it = local.begin(); it != local.end(); ++it) {
      if (!remote.contains(it.key())) {
        out.divergences << QStringLiteral("%1 %2 %3: on the device, not on the server").arg(d.name, table, it.key());
        continue;
      }
      const RowValues& r = remote[it.key()];
      for (auto c = it.value().begin(); c != it.value().end(); ++c) {
        if (localOnly(c.key())) continue;
        if (r.value(c.key(), u"(absent)"_s) != c.value())
          out.divergences << QStringLiteral("%1 %2 %3.%4: device %5, server %6")
                                 .arg(d.name, table, it.key(), c.key(), c.value(), r.value(c.key(), u"(absent)"_s));
      }
    }
    for (auto it = remote.begin(); it != remote.end(); ++it)
      if (!local.contains(it.key()))
        out.divergences << QStringLiteral("%1 %2 %3: on the server, not on the device").arg(d.name, table, it.key());
  }
  // Tomatoes: every task's count is its number of live attributions, here.
  QHash<QString, int> live;
  // Live attributions are counted over every owner's rows on the device, while only the current
  // user's tasks are checked.
  for (const RowValues& a : localRows(d, u"session_attributions"_s))
    if (a.value(u"deleted_at"_s) == u"null"_s) ++live[a.value(u"task_id"_s)];
  for (const RowValues& t : localRows(d, u"tasks"_s)) {
    if (t.value(u"user_id"_s) != uid) continue;
    const int n = t.value(u"completed_pomodoros"_s).toInt();
    if (n != live.value(t.value(u"id"_s)))
      out.countMismatches << QStringLiteral("%1 task %2: completed_pomodoros %3, live attributions %4")
                                 .arg(d.name, t.value(u"id"_s)).arg(n).arg(live.value(t.value(u"id"_s)));
  }
}

Outcome Simulation::check() {
  Outcome out;
  out.actions = actions_;
  // A limit of 0 lifts the row cap, so serverRows reads whole tables.
  server_.setMaxRows(0);  // the checks read whole tables
  settle(out);
  for (int i = 0; i < int(devices_.size()); ++i) compareDevice(i, out);

  QHash<QString, QHash<QString, RowValues>> server;  // table -> key -> row
  for (const QString& table : {u"tasks"_s, u"pomodoro_sessions"_s, u"session_attributions"_s})
    for (const QJsonValue v : serverRows(table)) {
      const RowValues r = serverValues(table, v.toObject());
      server[table].insert(rowKey(table, r), r);
    }
  // The server's tomato counts.
  QHash<QString, int> live;
  // A task with no live attribution must have completed_pomodoros 0.
  for (const RowValues& a : server[u"session_attributions"_s])
    if (a.value(u"deleted_at"_s) == u"null"_s) ++live[a.value(u"task_id"_s)];
  for (const RowValues& t : server[u"tasks"_s])
    if (t.value(u"completed_pomodoros"_s).toInt() != live.value(t.value(u"id"_s)))
      out.countMismatches << QStringLiteral("server task %1: completed_pomodoros %2, live attributions %3")
                                 .arg(t.value(u"id"_s), t.value(u"completed_pomodoros"_s))
                                 .arg(live.value(t.value(u"id"_s)));

  // A crossUser entry needs both owners known and different. Only acknowledged writes are checked
  // for loss. A newer updated_at on the server means the write was superseded. An equal one is
  // accepted if any ledger write to that row with that timestamp matches the server. For example,
  // d0 and d1 both write at updated_at 100 and the server holds d1's values: d0's write is not
  // lost.
  for (const Write& w : ledger_) {
    const RowValues r = server[w.table].value(w.key);
    const QString what = QStringLiteral("%1 %2 %3 written at step %4 (updated_at %5)")
                             .arg(device(w.device).name, w.table, w.key)
                             .arg(w.step)
                             .arg(w.updatedAt);
    if (!r.isEmpty() && !w.userId.isEmpty() && r.value(u"user_id"_s) != w.userId)
      out.crossUser << what + QStringLiteral(": by user %1, on the server under %2").arg(w.userId, r.value(u"user_id"_s));
    if (!w.acked) continue;
    if (r.isEmpty()) {
      out.lostWrites << what + u": acknowledged, missing on the server"_s;
      continue;
    }
    const qint64 stored = r.value(u"updated_at"_s).toLongLong();
    if (stored > w.updatedAt) continue;
    const auto matches = [&r](const RowValues& values) {
      for (auto c = values.begin(); c != values.end(); ++c)
        if (c.key() != u"user_id"_s && r.value(c.key(), c.value()) != c.value()) return false;
      return true;
    };
    if (stored == w.updatedAt) {
      bool tie = false;
      for (const Write& other : ledger_)
        tie |= other.table == w.table && other.key == w.key && other.updatedAt == w.updatedAt && matches(other.values);
      if (tie) continue;
    }
    QStringList differs;
    for (auto c = w.values.begin(); c != w.values.end(); ++c)
      if (c.key() != u"user_id"_s && r.value(c.key()) != c.value())
        differs << QStringLiteral("%1 wrote %2, server %3").arg(c.key(), c.value(), r.value(c.key()));
    out.lostWrites << what + u": "_s + differs.join(u"; "_s);
  }
  // Sets the cap back to 7, the limit ConvergenceFaults::SetUp sets.
  server_.setMaxRows(7);
  return out;
}

}  // namespace qm::convergence
