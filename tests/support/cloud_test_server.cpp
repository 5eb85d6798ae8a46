/*
 * Drives a local test server as a child Python process and talks to it in two ways. The
 * constructor starts the script, waits for its first stdout line and takes the URL and keys from
 * that JSON; every later call relies on those fields. Arranging calls go through postTest, which
 * sends a JSON POST to a /__test/ route with the service key by way of request() and throws when
 * the status differs from the one expected. Listener switches go through command(), one line on
 * stdin answered by one JSON line on stdout, so they still work while HTTP is down. The destructor
 * shuts the process down in escalating steps.
 */
#include "support/cloud_test_server.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

namespace qm::test {

namespace {

// Bounds every request(), so a server that neither answers nor cuts the connection makes the call
// throw after 30 s instead of hanging the test.
constexpr int kRequestTimeoutMs = 30000;

// Every failure here becomes a std::runtime_error carrying the reason, so a broken arrangement
// stops the test at the point where it broke.
[[noreturn]] void fail(const QString& what) {
  throw std::runtime_error(what.toStdString());
}

}  // namespace

// A body that is empty, is not JSON, or has an array at the top level yields an empty object.
QJsonObject CloudTestServer::Reply::object() const {
  return QJsonDocument::fromJson(body).object();
}

CloudTestServer::CloudTestServer(const QStringList& extraArgs, int startTimeoutMs)
    : process_(std::make_unique<QProcess>()) {
  // QM_SOURCE_DIR is joined to the literal at compile time, so the script path does not depend on
  // the working directory.
  const QString script = QStringLiteral(QM_SOURCE_DIR "/tests/cloud_server/server.py");
  // The server's progress lines go straight to the test's stderr.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // extraArgs come after the script path, so the server script receives them as its own arguments.
  process_->start(QStringLiteral("/usr/bin/python3"), QStringList{script} + extraArgs);
  if (!process_->waitForStarted(10000)) fail("cloud test server did not start: " + process_->errorString());

  QDeadlineTimer deadline(startTimeoutMs);
  // The ready line is the first complete stdout line. A server that exits first, or a deadline
  // that passes first, both throw.
  while (!process_->canReadLine()) {
    if (process_->state() == QProcess::NotRunning)
      fail(QStringLiteral("cloud test server exited before it was ready (exit code %1)").arg(process_->exitCode()));
    if (deadline.hasExpired()) fail(QStringLiteral("cloud test server not ready within %1 ms").arg(startTimeoutMs));
    // Each wait is capped at one second so an exit is noticed soon: with 60000 ms left it waits
    // 1000 ms, with 300 ms left only 300.
    process_->waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 1000)));
  }
  // A key missing from the ready line reads as an empty string. jwt_secret is not among the
  // required keys, so it may stay empty.
  const QJsonObject ready = QJsonDocument::fromJson(process_->readLine()).object();
  url_ = ready.value(u"url").toString();
  anonKey_ = ready.value(u"anon_key").toString();
  serviceKey_ = ready.value(u"service_key").toString();
  jwtSecret_ = ready.value(u"jwt_secret").toString();
  if (url_.isEmpty() || anonKey_.isEmpty() || serviceKey_.isEmpty())
    fail(QStringLiteral("cloud test server printed no usable ready line"));
}

CloudTestServer::~CloudTestServer() {
  // Nothing to stop if the server has already exited.
  if (process_->state() == QProcess::NotRunning) return;
  // Shutdown escalates: a clean stop gets up to 15 s, then terminate() gets 5 s, then kill(). The
  // last wait reaps the process before the QProcess is destroyed.
  process_->closeWriteChannel();  // EOF on stdin: the server stops PostgreSQL and cleans up
  if (process_->waitForFinished(15000)) return;
  process_->terminate();
  if (!process_->waitForFinished(5000)) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

CloudTestServer::Reply CloudTestServer::request(const QByteArray& method, const QString& path, const QByteArray& body,
                                                const QList<std::pair<QByteArray, QByteArray>>& headers) const {
  // Each call has its own manager and a local QEventLoop, so it blocks the caller while Qt still
  // delivers the network events.
  QNetworkAccessManager nam;
  QNetworkRequest req(QUrl(url_ + path));
  // A 3xx answer is kept as the reply instead of being followed, which is what lets Reply carry
  // its Location header.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  // The anon key is set first. An apikey entry in headers replaces it, because setRawHeader
  // overwrites a header of the same name; postTest relies on this to send the service key.
  req.setRawHeader("apikey", anonKey_.toUtf8());
  for (const auto& [name, value] : headers) req.setRawHeader(name, value);
  QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  timeout.start(kRequestTimeoutMs);
  // The reply may already be finished. Its finished signal would then never arrive to end the
  // loop, so exec() is skipped.
  if (!reply->isFinished()) loop.exec();
  // Still unfinished here means the timer fired: the reply is aborted and queued for deletion
  // before the throw.
  if (!reply->isFinished()) {
    reply->abort();
    reply->deleteLater();
    fail(QStringLiteral("cloud test server did not answer %1 %2").arg(QString::fromLatin1(method), path));
  }
  Reply out;
  // The status stays 0 when no HTTP answer came, since the attribute is then invalid and toInt()
  // gives 0.
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = reply->readAll();
  out.networkError = reply->error();
  out.location = reply->rawHeader("Location");
  reply->deleteLater();
  return out;
}

QJsonObject CloudTestServer::postTest(const QString& route, const QJsonObject& body, int expectStatus) {
  // A status other than expectStatus throws with the route, the status and the body, e.g.
  // "/__test/reset answered 500: …".
  const Reply r = request("POST", QStringLiteral("/__test/") + route,
                          QJsonDocument(body).toJson(QJsonDocument::Compact), {{"apikey", serviceKey_.toUtf8()}});
  if (r.status != expectStatus)
    fail(QStringLiteral("/__test/%1 answered %2: %3").arg(route).arg(r.status).arg(QString::fromUtf8(r.body)));
  return r.object();
}

QJsonObject CloudTestServer::createUser(const QString& email, const QString& password) {
  QJsonObject body{{"email", email}};
  // An empty password is left out of the body, not sent as an empty string.
  if (!password.isEmpty()) body.insert(u"password", password);
  return postTest(QStringLiteral("users"), body, 200);
}

QJsonObject CloudTestServer::mintSession(const QString& email, int expiresIn) {
  return postTest(QStringLiteral("sessions"), {{"email", email}, {"expires_in", expiresIn}}, 200);
}

void CloudTestServer::revokeUser(const QString& userId) {
  postTest(QStringLiteral("revoke"), {{"user_id", userId}}, 204);
}

void CloudTestServer::reset() {
  // Expects 204, so the empty object that postTest returns is dropped.
  postTest(QStringLiteral("reset"), {}, 204);
}

void CloudTestServer::setRefreshReuseInterval(double seconds) {
  postTest(QStringLiteral("config"), {{"refresh_reuse_interval", seconds}}, 200);
}

QJsonObject CloudTestServer::command(const QByteArray& line) {
  // One command per line. The answer is the next whole stdout line, awaited for up to 15 s in
  // slices of at most one second. An answer carrying an error key throws, quoting the command.
  process_->write(line + '\n');
  process_->waitForBytesWritten(5000);
  QDeadlineTimer deadline(15000);
  while (!process_->canReadLine()) {
    if (process_->state() == QProcess::NotRunning) fail(QStringLiteral("cloud test server has exited"));
    if (deadline.hasExpired()) fail(QStringLiteral("cloud test server did not answer ") + QString::fromUtf8(line));
    process_->waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 1000)));
  }
  const QJsonObject answer = QJsonDocument::fromJson(process_->readLine()).object();
  if (answer.contains(u"error"))
    fail(QString::fromUtf8(line) + QStringLiteral(": ") + answer.value(u"error").toString());
  return answer;
}

// Clamped to at least 1 ms, so outage(0) or a negative value still sends "outage 1".
void CloudTestServer::outage(int ms) { command("outage " + QByteArray::number(std::max(1, ms))); }

void CloudTestServer::stopHttp() { command("stop-http"); }

void CloudTestServer::startHttp() { command("start-http"); }

void CloudTestServer::failAfterCommit(const QString& pathPrefix, int count, AfterCommit mode, int delayMs) {
  // The enum travels as the text "drop" or "withhold".
  postTest(QStringLiteral("fail-after-commit"),
           {{"prefix", pathPrefix},
            {"count", count},
            {"mode", mode == AfterCommit::drop ? QStringLiteral("drop") : QStringLiteral("withhold")},
            {"delay_ms", delayMs}},
           200);
}

int CloudTestServer::dropRealtime() {
  // A reply without a "closed" key reads as 0.
  return postTest(QStringLiteral("realtime/drop"), {}, 200).value(u"closed").toInt();
}

QJsonObject CloudTestServer::seed(const QString& userId, int tasks, int sessions, int attributions) {
  return postTest(QStringLiteral("seed"),
                  {{"user_id", userId}, {"tasks", tasks}, {"sessions", sessions}, {"attributions", attributions}}, 200);
}

QJsonObject CloudTestServer::rawPull(const QString& userId, const QString& table, int page) {
  return postTest(QStringLiteral("raw-pull"), {{"user_id", userId}, {"table", table}, {"page", page}}, 200);
}

void CloudTestServer::setLeaderboardClock(const QString& now) {
  // An empty text is sent as JSON null, which lets the clock run again.
  postTest(QStringLiteral("leaderboard"), {{"now", now.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(now)}}, 200);
}

void CloudTestServer::ageLeaderboardRefresh(int seconds) {
  postTest(QStringLiteral("leaderboard"), {{"age_seconds", seconds}}, 200);
}

void CloudTestServer::setMaxRows(int rows) { postTest(QStringLiteral("config"), {{"max_rows", rows}}, 200); }

QUrl CloudTestServer::callbackLink(const QJsonObject& session, const QString& type) {
  // The tokens go into the link's fragment, not its query. expires_in is written as text, e.g.
  // 3600 becomes "3600", and type is added only when given.
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("access_token"), session.value(QStringLiteral("access_token")).toString());
  q.addQueryItem(QStringLiteral("expires_in"), QString::number(session.value(QStringLiteral("expires_in")).toInt()));
  q.addQueryItem(QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token")).toString());
  q.addQueryItem(QStringLiteral("token_type"), QStringLiteral("bearer"));
  if (!type.isEmpty()) q.addQueryItem(QStringLiteral("type"), type);
  QUrl link(QStringLiteral("quillmere://login-callback"));
  // toString(FullyEncoded) has already percent-encoded the items, and StrictMode takes that text
  // as encoded instead of reinterpreting it.
  link.setFragment(q.toString(QUrl::FullyEncoded), QUrl::StrictMode);
  return link;
}

}  // namespace qm::test
