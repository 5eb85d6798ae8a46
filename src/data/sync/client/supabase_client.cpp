/*
 * Implements the cloud client: GoTrue sign-in, refresh and sign-out; PostgREST reads, upserts and
 * procedure calls; and one Realtime subscription. Every HTTP call is built by request() and sent
 * by send(). Table and procedure calls go through authed(), which answers a 401 with one refresh
 * and one retry. The session lives in session_ and is mirrored to storage_. generation_ is bumped
 * on each replacement or removal, so a coroutine resuming after an await can tell that its session
 * is stale. refreshSession runs one refresh at a time, and a single-shot timer starts it ahead of
 * expiry.
 */
#include "data/sync/client/supabase_client.h"

#include "data/sync/client/realtime.h"
#include "data/sync/client/storage.h"
#include "data/sync/client/wire.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkReply>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace qm::cloud {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

// Seconds since the epoch, the same unit as Session::expiresAt.
qint64 nowSeconds() {
  return QDateTime::currentSecsSinceEpoch();
}

// Strips trailing slashes so that a base ending in "/" joined with "/auth/v1/user" gives no
// doubled slash.
QString trimmedBase(QString base) {
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

// Runs a task to its end without an owner; a failure becomes one log line.
QCoro::Task<> guarded(QCoro::Task<> task, LogSink log, QString what) {
  try {
    // A std::exception raised anywhere in the task ends here and is logged behind the prefix
    // `what`.
    co_await std::move(task);
  } catch (const std::exception& e) {
    if (log) log(what + QString::fromUtf8(e.what()));
  }
}

void runDetached(QCoro::Task<> task, const LogSink& log, const QString& what) {
  // No result reaches the caller; a failure shows up only as guarded's log line.
  [[maybe_unused]] auto running = guarded(std::move(task), log, what);
}

// No answer (0), 429 and 5xx count as temporary; anything else, such as 400 or 401, is final.
// doRefresh retries only the temporary ones.
bool retryable(int status) {
  return status == 0 || status == 429 || status >= 500;
}

}  // namespace

SupabaseClient::SupabaseClient(CloudClientOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  options_.url = trimmedBase(options_.url);
  // The default keychain entry is keyed by the trimmed project URL, so each project keeps its own
  // session.
  storage_ = options_.storage ? options_.storage
                              : std::make_shared<KeychainStorage>(options_.url, options_.log);
  // Single-shot: scheduleRefresh restarts it after every session change, and doRefresh reuses it
  // for its 30 s retry.
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    // A timer-driven refresh has no one awaiting it, so its failure becomes a log line.
    runDetached(refreshSession(), options_.log, QStringLiteral("Session refresh failed: "));
  });
}

SupabaseClient::~SupabaseClient() {
  // Deletes the channel before the QObject base destroys the remaining children, while the members
  // its callbacks read still exist. A channel already destroyed leaves the QPointer null, and the
  // delete then does nothing.
  delete channel_;
}

void SupabaseClient::log(const QString& line) const {
  // Every line is redacted with the current session before it reaches the sink.
  if (options_.log) options_.log(redacted(line));
}

QString SupabaseClient::redacted(const QString& text) const {
  // When signed out, only the project key is masked.
  return redact(text, session_ ? &*session_ : nullptr, options_.anonKey);
}

void SupabaseClient::emitAuth(AuthEvent event) {
  if (!authListener_) return;
  // Listeners receive the user of the current session, or none after sign-out.
  authListener_(event, session_ ? std::optional<CloudUser>(session_->user) : std::nullopt);
}

std::optional<CloudUser> SupabaseClient::currentUser() const {
  return session_ ? std::optional<CloudUser>(session_->user) : std::nullopt;
}

// ---- HTTP

QNetworkRequest SupabaseClient::request(const QUrl& url, const QString& bearer) const {
  QNetworkRequest r(url);
  // A stalled transfer is aborted after requestTimeoutMs; send() then sees status 0.
  r.setTransferTimeout(options_.requestTimeoutMs);
  r.setRawHeader("apikey", options_.anonKey.toUtf8());
  // The bearer is the user's access token when signed in, otherwise the project key; the apikey
  // header always carries the project key.
  r.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + bearer.toUtf8());
  r.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
  r.setRawHeader("X-Client-Info", "quillmere");
  r.setHeader(QNetworkRequest::ContentTypeHeader, kJson);
  return r;
}

namespace {

// In English whatever the system's language: errorString() is translated by Qt, and these texts reach
// logs and error messages that the interface words itself anyway.
QString networkErrorText(QNetworkReply::NetworkError error) {
  // Maps the common failures to fixed wording; OperationCanceledError joins TimeoutError because
  // an aborted transfer timeout reports itself that way.
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("connection closed by the server");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return QStringLiteral("no answer in time");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("secure connection failed");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
      return QStringLiteral("network unavailable");
    case QNetworkReply::NoError:
      // A reply that finished without error but also without an HTTP status.
      return QStringLiteral("no answer");
    default:
      break;
  }
  // Any other code falls back to its enum name, or to "error N" when the value has no name.
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
  return name ? QString::fromLatin1(name) : QStringLiteral("error %1").arg(int(error));
}

}  // namespace

QCoro::Task<HttpResult> SupabaseClient::send(QNetworkRequest request, QByteArray verb, QByteArray body) {
  // Lets the code after the await notice that the client was destroyed meanwhile.
  QPointer<SupabaseClient> self(this);
  // The unique_ptr deletes the reply when the coroutine ends, whichever way it ends.
  std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, verb, body));
  co_await qCoro(reply.get(), &QNetworkReply::finished);
  HttpResult result;
  result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  result.body = reply->readAll();
  // The network text is filled only when there was no HTTP answer; errorOf reads it only in that
  // case.
  if (result.status == 0) result.networkError = networkErrorText(reply->error());
  if (!self) throw CloudError(QStringLiteral("The cloud client was closed."));
  co_return result;
}

// Picks the code from "code" (string only), then "error_code", then "error", and the message from
// msg, message, error_description, then error. Example: a 400 with
// {"error":"invalid_grant","error_description":"Invalid Refresh Token"} gives code "invalid_grant"
// and message "Invalid Refresh Token".
CloudError SupabaseClient::errorOf(const HttpResult& result) const {
  if (result.status == 0) {
    return CloudError(redacted(QStringLiteral("Network error: ") + result.networkError));
  }
  const QJsonDocument doc = QJsonDocument::fromJson(result.body);
  const QJsonObject o = doc.object();
  QString code;
  if (o.value(QStringLiteral("code")).isString()) code = o.value(QStringLiteral("code")).toString();
  if (code.isEmpty()) code = o.value(QStringLiteral("error_code")).toString();
  if (code.isEmpty()) code = o.value(QStringLiteral("error")).toString();
  QString message;
  for (const char* key : {"msg", "message", "error_description", "error"}) {
    message = o.value(QLatin1String(key)).toString();
    if (!message.isEmpty()) break;
  }
  // A body with no usable message, or a body that is not JSON, gives "HTTP 503" for a 503.
  if (message.isEmpty()) message = QStringLiteral("HTTP ") + QString::number(result.status);
  return CloudError(redacted(message), code, result.status);
}

QCoro::Task<HttpResult> SupabaseClient::authed(QUrl url, QByteArray verb, QByteArray body,
                                               QList<QPair<QByteArray, QByteArray>> headers) {
  QPointer<SupabaseClient> self(this);
  for (int attempt = 0;; ++attempt) {
    // The headers are rebuilt on each pass, so the retry carries the refreshed access token.
    QNetworkRequest r = request(url, session_ ? session_->accessToken : options_.anonKey);
    for (const auto& [name, value] : headers) r.setRawHeader(name, value);
    // Recorded before sending: a 401 on a request that went out with the project key is returned
    // as it is, even if a sign-in finished meanwhile.
    const bool signedIn = session_.has_value();
    HttpResult result = co_await send(r, verb, body);
    if (!self) throw CloudError(QStringLiteral("The cloud client was closed."));
    // Also returns the 401 unchanged if the session was dropped while the request was in flight.
    if (result.status != 401 || !signedIn || !session_) co_return result;
    // A 401 even after a fresh token: the session is dropped, and the 401 goes back to the caller,
    // whose errorOf turns it into the error.
    if (attempt > 0) {
      co_await dropSession(QStringLiteral("Signed out: the server no longer accepts this session."));
      co_return result;
    }
    // An expired or revoked access token: renew once, then ask again.
    co_await refreshSession();
    if (!self) throw CloudError(QStringLiteral("The cloud client was closed."));
  }
}

// ---- Authentication

QCoro::Task<CloudUser> SupabaseClient::fetchUser(QString accessToken) {
  // Uses the token passed in rather than session_, so a link's token can be checked before it is
  // adopted.
  const HttpResult result =
      co_await send(request(QUrl(options_.url + QStringLiteral("/auth/v1/user")), accessToken), "GET", {});
  if (result.status != 200) {
    const CloudError error = errorOf(result);
    // 404 and user_not_found both become one fixed message, keeping the server's code and status.
    if (result.status == 404 || error.code() == QLatin1String("user_not_found")) {
      throw CloudError(QStringLiteral("No user found."), error.code(), result.status);
    }
    throw error;
  }
  const auto user = userFromJson(QJsonDocument::fromJson(result.body).object());
  if (!user) throw CloudError(QStringLiteral("No user found."));
  co_return *user;
}

QCoro::Task<> SupabaseClient::restoreSession() {
  QPointer<SupabaseClient> self(this);
  // If generation_ moves during the read, a sign-in or sign-out happened meanwhile, and the stored
  // bytes must not override it.
  const quint64 before = generation_;
  const auto bytes = co_await storage_->read();
  if (!self || generation_ != before || !bytes) co_return;
  auto session = decodeSession(*bytes);
  if (!session) {
    log(QStringLiteral("Stored cloud session unreadable; signed out."));
    // An unreadable entry is removed so the next start does not try it again.
    co_await storage_->remove();
    co_return;
  }
  session_ = std::move(session);
  ++generation_;
  // A stored session that has already expired gets delay 0 and is refreshed at once.
  scheduleRefresh();
  emitAuth(AuthEvent::signedIn);
}

QCoro::Task<LinkSession> SupabaseClient::readLink(QUrl link) {
  const wire::LinkTokens tokens = wire::parseLink(link);
  CloudUser user;
  try {
    // Asking the server for the user is what proves the link's access token is valid.
    user = co_await fetchUser(tokens.accessToken);
  } catch (const CloudError& e) {
    // The link's own tokens never appear in what is raised.
    Session carried{tokens.accessToken, tokens.refreshToken, {}, 0, {}, tokens.providerToken,
                    tokens.providerRefreshToken};
    // The throwaway Session exists only so redact can mask the link's tokens; its initialiser
    // follows the order of Session's fields.
    throw CloudError(redact(e.message(), &carried, options_.anonKey), e.code(), e.status());
  }
  auto session = std::make_shared<Session>();
  session->accessToken = tokens.accessToken;
  session->refreshToken = tokens.refreshToken;
  session->tokenType = tokens.tokenType;
  // Expiry is relative to the time of reading: expires_in 3600 read at second 1000 gives expiresAt
  // 4600.
  session->expiresAt = nowSeconds() + tokens.expiresIn;
  session->user = user;
  session->providerToken = tokens.providerToken;
  session->providerRefreshToken = tokens.providerRefreshToken;
  // The session goes out type-erased in `secret`, so callers can show the user and the recovery
  // flag before deciding whether to adopt it.
  co_return LinkSession{user, tokens.type == QLatin1String("recovery"), session};
}

QCoro::Task<> SupabaseClient::adoptLinkSession(LinkSession link) {
  // The static_cast relies on `secret` having been made by readLink; a null secret throws.
  const auto* session = static_cast<const Session*>(link.secret.get());
  if (!session) throw CloudError(QStringLiteral("No access_token detected."));
  co_await setSession(*session, link.recovery ? AuthEvent::passwordRecovery : AuthEvent::signedIn);
}

QCoro::Task<CloudUser> SupabaseClient::sessionFromLink(QUrl link) {
  LinkSession session = co_await readLink(std::move(link));
  const CloudUser user = session.user;
  co_await adoptLinkSession(std::move(session));
  co_return user;
}

QCoro::Task<> SupabaseClient::setSession(Session session, AuthEvent event) {
  QPointer<SupabaseClient> self(this);
  // A new generation is claimed before the storage await, so a competing change made during the
  // write is detectable afterwards.
  const quint64 expected = ++generation_;
  // Stored first: a rotated refresh token must survive a crash right after it is used.
  co_await storage_->write(encodeSession(session));
  if (!self) co_return;
  // Example: signOut runs while the write is pending. The stored session is then removed again,
  // this one is discarded, and the caller gets the error.
  if (generation_ != expected) {
    // Replaced or signed out meanwhile: storage follows what is current.
    if (session_) co_await storage_->write(encodeSession(*session_));
    else co_await storage_->remove();
    throw CloudError(QStringLiteral("The session changed meanwhile."));
  }
  session_ = std::move(session);
  // Only a token refresh gets the shortened retry for sessions shorter than the lead time.
  scheduleRefresh(event == AuthEvent::tokenRefreshed);
  // The channel reads the token through its accessToken callback, which now returns the new
  // session's token.
  if (channel_) channel_->updateToken();
  emitAuth(event);
}

// Example: 3600 s left gives a timer of 3495 s. With 60 s left, the delay is -45: right after a
// refresh the timer is set to 30 s (half of 60), otherwise it fires at once.
void SupabaseClient::scheduleRefresh(bool justRefreshed) {
  refreshTimer_.stop();
  if (!session_ || !options_.autoRefresh) return;
  const qint64 remaining = session_->expiresAt - nowSeconds();
  qint64 delay = remaining - kRefreshLeadSeconds;
  // A server that hands out sessions shorter than the lead is not asked again at once.
  if (delay < 0) delay = justRefreshed ? std::max<qint64>(remaining / 2, 1) : 0;
  // The 24-hour cap keeps the milliseconds within int; the timer is simply re-armed later.
  refreshTimer_.start(static_cast<int>(std::min<qint64>(delay, 24 * 3600) * 1000));
}

QCoro::Task<> SupabaseClient::refreshSession() {
  QPointer<SupabaseClient> self(this);
  if (refreshing_) {
    // One refresh at a time: later callers share its outcome.
    co_await qCoro(this, &SupabaseClient::refreshFinished);
    // Waiters rethrow the shared outcome; a destroyed client ends quietly.
    if (self && lastRefreshError_) throw *lastRefreshError_;
    co_return;
  }
  refreshing_ = true;
  // Clears an earlier failure so that waiters on this round do not see it.
  lastRefreshError_.reset();
  try {
    co_await doRefresh();
  } catch (const CloudError& e) {
    if (self) lastRefreshError_ = e;
  }
  if (!self) co_return;
  refreshing_ = false;
  // The signal fires before the throw, so waiters wake whether the refresh succeeded or failed.
  Q_EMIT refreshFinished();
  if (lastRefreshError_) throw *lastRefreshError_;
}

QCoro::Task<> SupabaseClient::doRefresh() {
  QPointer<SupabaseClient> self(this);
  if (!session_) throw CloudError(QStringLiteral("Not signed in."));
  // Captured so that a sign-out or replacement during an await is detected below.
  const quint64 generation = generation_;
  const QString refreshToken = session_->refreshToken;
  const QByteArray body =
      QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}).toJson(QJsonDocument::Compact);
  // Attempts 0, 1 and 2 are followed by waits of 1, 2 and 4 s; a fourth temporary failure ends the
  // loop.
  static const int kRetryDelaysMs[] = {1000, 2000, 4000};
  for (int attempt = 0;; ++attempt) {
    const HttpResult result = co_await send(
        request(QUrl(options_.url + QStringLiteral("/auth/v1/token?grant_type=refresh_token")), options_.anonKey),
        "POST", body);
    if (!self) co_return;
    // The session this refresh token belonged to is gone, so the answer is not applied.
    if (generation_ != generation || !session_) throw CloudError(QStringLiteral("Signed out during the refresh."));
    if (result.status == 200) {
      const QJsonObject o = QJsonDocument::fromJson(result.body).object();
      Session next = *session_;
      next.accessToken = o.value(QStringLiteral("access_token")).toString();
      next.refreshToken = o.value(QStringLiteral("refresh_token")).toString();
      const qint64 expiresIn = static_cast<qint64>(o.value(QStringLiteral("expires_in")).toDouble());
      const qint64 expiresAt = static_cast<qint64>(o.value(QStringLiteral("expires_at")).toDouble());
      // An absolute expires_at wins; otherwise expires_in counts from now.
      next.expiresAt = expiresAt > 0 ? expiresAt : nowSeconds() + expiresIn;
      // The user is replaced only when the response carries one with an id.
      if (const auto user = userFromJson(o)) next.user = *user;
      if (next.accessToken.isEmpty() || next.refreshToken.isEmpty() || next.expiresAt <= 0) {
        throw CloudError(QStringLiteral("The server answered the refresh with an incomplete session."));
      }
      // Compared before setSession replaces session_, so a changed id or email can be reported
      // after the tokenRefreshed event.
      const bool userChanged = !(next.user == session_->user);
      co_await setSession(std::move(next), AuthEvent::tokenRefreshed);
      if (self && userChanged) emitAuth(AuthEvent::userUpdated);
      co_return;
    }
    // A final refusal, such as a revoked refresh token, signs out before the error is raised.
    if (!retryable(result.status)) {
      const CloudError error = errorOf(result);
      co_await dropSession(QStringLiteral("Signed out: the server would not renew the session (") + error.message() +
                           QStringLiteral(")."));
      throw error;
    }
    if (attempt >= 3) {
      // Unreachable for now: keep the session and try again later.
      if (options_.autoRefresh) refreshTimer_.start(30000);
      throw errorOf(result);
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(kRetryDelaysMs[attempt]));
    if (!self) co_return;
    if (generation_ != generation || !session_) throw CloudError(QStringLiteral("Signed out during the refresh."));
  }
}

QCoro::Task<> SupabaseClient::dropSession(QString reason) {
  // Returns early when already signed out, so the signedOut event and the log line are not
  // repeated.
  if (!session_) co_return;
  session_.reset();
  // Bumping the generation makes any refresh or setSession still in flight discard its result.
  ++generation_;
  refreshTimer_.stop();
  log(reason);
  co_await storage_->remove();
  emitAuth(AuthEvent::signedOut);
}

QCoro::Task<> SupabaseClient::signOut() {
  QPointer<SupabaseClient> self(this);
  // Kept to send the logout and to redact the log line after session_ has been cleared.
  const std::optional<Session> old = session_;
  session_.reset();
  ++generation_;
  refreshTimer_.stop();
  // This device forgets the session first, whatever the network does.
  co_await storage_->remove();
  if (!self) co_return;
  // Emitted even when nobody was signed in; the server is contacted only when there was a session.
  emitAuth(AuthEvent::signedOut);
  if (!old) co_return;
  const HttpResult result = co_await send(
      request(QUrl(options_.url + QStringLiteral("/auth/v1/logout?scope=local")), old->accessToken), "POST", {});
  if (!self) co_return;
  // 401/403/404: the server had already forgotten it.
  if (result.status == 0 || result.status == 429 || result.status >= 500) {
    const CloudError error = errorOf(result);
    // session_ is empty by now, so the old session's secrets are passed to redact directly.
    log(redact(QStringLiteral("Sign-out reached this device only: ") + error.message(), &*old, options_.anonKey));
  }
}

// ---- Tables and procedures

QCoro::Task<QJsonArray> SupabaseClient::select(CloudSelect query) {
  const QUrl url = wire::selectUrl(options_.url, query, query.limit);
  const HttpResult result = co_await authed(url, "GET", {}, {});
  // Any 2xx counts as success.
  if (result.status / 100 != 2) throw errorOf(result);
  const QJsonDocument doc = QJsonDocument::fromJson(result.body);
  if (!doc.isArray()) throw CloudError(QStringLiteral("The server answered with no list of rows."), {}, result.status);
  co_return doc.array();
}

QCoro::Task<std::optional<QJsonObject>> SupabaseClient::selectOne(CloudSelect query) {
  // At most 2 rows are asked for, enough to detect more than one without fetching them all: no
  // limit or 10 becomes 2, while 1 stays 1.
  query.limit = std::min(query.limit.value_or(2), 2);
  const QJsonArray rows = co_await select(query);
  if (rows.size() > 1) {
    // Reports the same code and status PostgREST uses when a single object was requested.
    throw CloudError(QStringLiteral("JSON object requested, multiple (or no) rows returned"), QStringLiteral("PGRST116"),
                     406);
  }
  if (rows.isEmpty()) co_return std::nullopt;
  co_return rows.first().toObject();
}

QCoro::Task<QJsonObject> SupabaseClient::upsert(QString table, QJsonObject row, QString onConflict) {
  // Column names become JSON keys in the request body, so each is checked like any other
  // identifier.
  for (auto it = row.begin(); it != row.end(); ++it) wire::checkIdentifier(it.key());
  const QUrl url = wire::upsertUrl(options_.url, table, onConflict);
  QList<QPair<QByteArray, QByteArray>> headers;
  // return=representation makes PostgREST send back the stored row; merge-duplicates turns a
  // conflict on the key into an update.
  headers.append({QByteArrayLiteral("Prefer"), QByteArrayLiteral("return=representation,resolution=merge-duplicates")});
  const HttpResult result =
      co_await authed(url, QByteArrayLiteral("POST"), QJsonDocument(row).toJson(QJsonDocument::Compact), headers);
  if (result.status / 100 != 2) throw errorOf(result);
  const QJsonDocument doc = QJsonDocument::fromJson(result.body);
  if (doc.isObject()) co_return doc.object();
  // A one-element array holding an object is also accepted as the stored row.
  if (doc.isArray() && doc.array().size() == 1 && doc.array().first().isObject()) co_return doc.array().first().toObject();
  throw CloudError(QStringLiteral("The server did not return the stored row."), {}, result.status);
}

QCoro::Task<QJsonArray> SupabaseClient::rpc(QString name, QJsonObject params) {
  const QUrl url = wire::rpcUrl(options_.url, name);
  const HttpResult result = co_await authed(url, "POST", QJsonDocument(params).toJson(QJsonDocument::Compact), {});
  if (result.status / 100 != 2) throw errorOf(result);
  // A procedure that returns nothing sends an empty body, which gives no rows.
  if (result.body.trimmed().isEmpty()) co_return QJsonArray{};
  const QJsonDocument doc = QJsonDocument::fromJson(result.body);
  if (doc.isArray()) co_return doc.array();
  // A single object is wrapped so callers always get an array.
  if (doc.isObject()) co_return QJsonArray{doc.object()};
  // A body that parses to a null document also gives no rows.
  if (doc.isNull()) co_return QJsonArray{};
  throw CloudError(QStringLiteral("The procedure did not return rows."), {}, result.status);
}

// ---- Realtime

void SupabaseClient::subscribe(QString channel, QStringList tables, ChangeListener listener) {
  // Only one subscription exists at a time; a new one replaces the old.
  unsubscribe();
  // Names are checked before the channel exists, so a bad table throws without opening a socket.
  for (const QString& t : tables) wire::checkIdentifier(t);
  channel_ = new RealtimeChannel(
      wire::realtimeUrl(options_.url, options_.anonKey), channel, tables, std::move(listener),
      [this](const QString& line) { log(line); },
      [this] { return session_ ? session_->accessToken : QString(); }, this);
  channel_->setJoinListener([this] {
    // joinListener_ is looked up at each join, so setRealtimeJoinListener works before or after
    // subscribe.
    if (joinListener_) joinListener_();
  });
  channel_->start();
}

void SupabaseClient::unsubscribe() {
  if (!channel_) return;
  // stop() leaves the channel and cancels reconnects; deleteLater then hands the destruction to
  // the event loop rather than doing it here.
  channel_->stop();
  channel_->deleteLater();
  channel_ = nullptr;
}

void SupabaseClient::setRealtimeJoinListener(std::function<void()> listener) {
  joinListener_ = std::move(listener);
}

bool SupabaseClient::realtimeJoined() const {
  // False when nothing is subscribed.
  return channel_ && channel_->joined();
}

}  // namespace qm::cloud
