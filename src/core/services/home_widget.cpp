#include "core/services/home_widget.h"

#include "base/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qm {

namespace {

// A parent id that is present but empty counts as top level.
bool hasParent(const Task& t) {
  return t.parentId && !t.parentId->isEmpty();
}

// Subtask rows carry no tags and zero counts. hasChildren and isExpanded need at least one counted
// child. Tags come from comma-separated text with empty pieces dropped, so "a,,b" gives ["a","b"].
QJsonObject row(const Task& t, bool subtask, int done, int total, bool expanded) {
  QJsonObject o;
  o.insert(QStringLiteral("id"), t.id);
  o.insert(QStringLiteral("title"), t.title);
  QJsonArray tags;
  if (!subtask && t.tags)
    for (const auto& tag : t.tags->split(u',', Qt::SkipEmptyParts)) tags.append(tag);
  o.insert(QStringLiteral("tags"), tags);
  o.insert(QStringLiteral("isCompleted"), t.isCompleted);
  o.insert(QStringLiteral("isSubtask"), subtask);
  o.insert(QStringLiteral("completedSubCount"), subtask ? 0 : done);
  o.insert(QStringLiteral("totalSubCount"), subtask ? 0 : total);
  o.insert(QStringLiteral("hasChildren"), !subtask && total > 0);
  o.insert(QStringLiteral("isExpanded"), !subtask && total > 0 && expanded);
  return o;
}

}  // namespace

QString homeWidgetFile(const QString& dataDir) {
  return QDir(dataDir).filePath(QStringLiteral("widget.json"));
}

namespace {

// At most 1 << 20 = 1048576 bytes are read. A longer file is cut there and, unless the object ends
// before the cut, fails to parse and reads as empty.
constexpr qint64 kMaxRead = 1 << 20;

// Every error out-parameter may be null.
void setError(QString* error, const QString& why) {
  if (error) *error = why;
}

#ifdef Q_OS_UNIX
// Turns a non-regular mode into words for refusalText. The mode comes from lstat or from a
// descriptor opened without following links, so a link is reported as itself.
QString kindName(mode_t mode) {
  if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
  if (S_ISFIFO(mode)) return QStringLiteral("a named pipe (FIFO)");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  return QStringLiteral("not a regular file");
}
#endif

// Example: a folder at D/widget.json gives "D/widget.json is a folder, not a regular file; it was
// left alone", with native separators.
QString refusalText(const QString& path, const QString& kind) {
  return QStringLiteral("%1 is %2, not a regular file; it was left alone")
      .arg(QDir::toNativeSeparators(path), kind);
}

}  // namespace

// Absent means the path is missing or is a regular file, so it may be read or replaced.
std::optional<QString> homeWidgetFileRefusal(const QString& dataDir) {
  const QString path = homeWidgetFile(dataDir);
#ifdef Q_OS_UNIX
  struct stat st {};
  // lstat reports a link itself rather than its target. Any lstat failure, not only a missing
  // path, returns absent.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;  // nothing there yet
  if (S_ISREG(st.st_mode)) return std::nullopt;
  return refusalText(path, kindName(st.st_mode));
#else
  const QFileInfo info(path);
  // exists() follows links, so a dangling link is caught through isSymLink. Junctions are reported
  // as links too.
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  if (info.isSymLink() || info.isJunction()) return refusalText(path, QStringLiteral("a link"));
  if (!info.isFile()) return refusalText(path, QStringLiteral("not a regular file"));
  return std::nullopt;
#endif
}

// Returns an empty object when the file is missing, unreadable, refused or not a JSON object; only
// a refusal sets the error.
QJsonObject readHomeWidgetStore(const QString& dataDir, QString* error) {
  const QString path = homeWidgetFile(dataDir);
  QByteArray bytes;
#ifdef Q_OS_UNIX
  // Not following a link, and not waiting on a FIFO's writer: whatever lies there, this returns.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  // A missing file is the normal first run. Other failures, such as O_NOFOLLOW meeting a link, are
  // classified by the refusal check; if that finds a regular file, the error stays unset.
  if (fd < 0) {
    if (errno != ENOENT) {
      if (const auto refused = homeWidgetFileRefusal(dataDir)) setError(error, *refused);
    }
    return {};
  }
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  // A FIFO or folder can still open here, so the type is checked on the opened descriptor, which
  // is exactly what will be read.
  if (!stated || !S_ISREG(st.st_mode)) {
    if (stated) setError(error, refusalText(path, kindName(st.st_mode)));
    ::close(fd);
    return {};
  }
  QFile f;
  // On success QFile takes over the descriptor and closes it; on failure the descriptor must be
  // closed here.
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
  bytes = f.read(kMaxRead);
#else
  if (const auto refused = homeWidgetFileRefusal(dataDir)) {
    setError(error, *refused);
    return {};
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  bytes = f.read(kMaxRead);
#endif
  // Invalid JSON, or a top-level array, gives an empty object.
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  return doc.isObject() ? doc.object() : QJsonObject();
}

bool writeHomeWidgetStore(const QString& dataDir, const QJsonObject& store, QString* error) {
  QDir().mkpath(dataDir);
  // QSaveFile writes through a link to its target; a path that is not a regular file stays as it is.
  if (const auto refused = homeWidgetFileRefusal(dataDir)) {
    setError(error, *refused);
    log::debug(QStringLiteral("Widget data not written: ") + *refused);
    return false;
  }
  QSaveFile f(homeWidgetFile(dataDir));
  // The object is written compactly and replaces the file only on commit, so a failure at any step
  // leaves the old file in place.
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(store).toJson(QJsonDocument::Compact)) < 0 ||
      !f.commit()) {
    setError(error, QStringLiteral("widget.json could not be written: ") + f.errorString());
    log::debug(QStringLiteral("Widget data not written: ") + f.errorString());
    return false;
  }
  return true;
}

// The ids may be stored as an array or as a string holding array JSON such as ["a","b"].
// Non-string items are skipped, and any other shape gives an empty set.
QSet<QString> expandedParentIds(const QJsonObject& store) {
  QJsonValue v = store.value(QStringLiteral("expanded_parent_ids"));
  if (v.isString()) {
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
    v = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue();
  }
  QSet<QString> ids;
  if (!v.isArray()) return ids;
  for (const auto& item : v.toArray())
    if (item.isString()) ids.insert(item.toString());
  return ids;
}

// Counts come from all, or from listed when all is empty, and skip deleted subtasks. Top-level
// tasks keep their listed order, and an expanded one is followed by its listed subtasks. Example:
// parent P with subtasks A (completed) and B shows 1 of 2; expanded, the rows are P, A, B;
// collapsed, only P.
QJsonArray homeWidgetRows(const QList<Task>& listed, const QList<Task>& all, const QSet<QString>& expanded) {
  const QList<Task>& counted = all.isEmpty() ? listed : all;
  QHash<QString, QPair<int, int>> counts;  // parent id -> (completed, total)
  for (const auto& t : counted) {
    if (!hasParent(t) || t.deletedAt) continue;
    auto& c = counts[*t.parentId];
    c.second += 1;
    if (t.isCompleted) c.first += 1;
  }
  QJsonArray rows;
  QSet<QString> topLevel;
  for (const auto& t : listed) {
    if (hasParent(t)) continue;
    topLevel.insert(t.id);
    const auto c = counts.value(t.id);
    // An expanded id with no counted children stays collapsed.
    const bool open = expanded.contains(t.id) && c.second > 0;
    rows.append(row(t, false, c.first, c.second, open));
    if (!open) continue;
    for (const auto& s : listed)
      if (hasParent(s) && *s.parentId == t.id) rows.append(row(s, true, 0, 0, false));
  }
  // Subtasks under a collapsed listed parent stay hidden; only those whose parent is not a listed
  // top-level task are appended at the end.
  for (const auto& s : listed)
    if (hasParent(s) && !topLevel.contains(*s.parentId)) rows.append(row(s, true, 0, 0, false));
  return rows;
}

bool pushHomeWidgetData(const QString& dataDir, const QList<Task>& listed, const QList<Task>& all,
                        const TimerState& timer, const QDateTime& now, QString* error) {
  QString refused;
  // A refusal stops before anything is written. Other read failures give an empty store, which is
  // then written fresh.
  QJsonObject store = readHomeWidgetStore(dataDir, &refused);
  if (!refused.isEmpty()) {
    setError(error, refused);
    log::debug(QStringLiteral("Widget data not written: ") + refused);
    return false;
  }
  const QJsonArray rows = homeWidgetRows(listed, all, expandedParentIds(store));
  QString title;
  // The title is taken only from listed tasks, so an active task that is not listed leaves it
  // empty.
  if (timer.activeTaskId)
    for (const auto& t : listed)
      if (t.id == *timer.activeTaskId) title = t.title;
  const bool running = timer.status == TimerStatus::running;
  // Rows are stored as JSON text inside a string, like every other value here.
  store.insert(QStringLiteral("task_rows"), QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
  store.insert(QStringLiteral("timer_status"), timerStatusName(timer.status));
  store.insert(QStringLiteral("timer_phase"), timerPhaseName(timer.phase));
  store.insert(QStringLiteral("timer_title"), title);
  // A running timer stores its end in epoch milliseconds, now plus the remaining seconds, so 90
  // seconds left gives now + 90000; otherwise it stores "0".
  store.insert(
      QStringLiteral("timer_end_at_millis"),
      running ? QString::number(now.addSecs(timer.remainingSeconds).toMSecsSinceEpoch()) : QStringLiteral("0"));
  store.insert(QStringLiteral("timer_remaining_seconds"), QString::number(timer.remainingSeconds));
  return writeHomeWidgetStore(dataDir, store, error);
}

std::optional<WidgetAction> parseWidgetUri(const QString& uri, QString* error) {
  const auto fail = [error](const QString& why) -> std::optional<WidgetAction> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Strict mode rejects malformed input instead of repairing it.
  const QUrl url(uri, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("quillmere") || url.host().isEmpty())
    return fail(QStringLiteral("not a quillmere:// widget action: ") + uri.left(200));
  // A query, fragment, user info or port is refused, so the host and path alone carry the action.
  if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1)
    return fail(QStringLiteral("unexpected parts in the widget action: ") + uri.left(200));
  const QString host = url.host();
  const QString path = url.path();
  WidgetAction a;
  if (host == QLatin1String("toggle_task")) {
    a.kind = WidgetAction::Kind::ToggleTask;
    a.taskId = path.mid(1);
    if (!path.startsWith(u'/') || a.taskId.isEmpty() || a.taskId.contains(u'/'))
      return fail(QStringLiteral("toggle_task needs a task id: quillmere://toggle_task/ID"));
    return a;
  }
  if (!path.isEmpty() && path != QLatin1String("/")) return fail(QStringLiteral("unexpected path in ") + uri.left(200));
  if (host == QLatin1String("toggle_timer")) {
    a.kind = WidgetAction::Kind::ToggleTimer;
  } else if (host == QLatin1String("cancel_timer")) {
    a.kind = WidgetAction::Kind::CancelTimer;
  } else if (host == QLatin1String("refresh_widget")) {
    a.kind = WidgetAction::Kind::Refresh;
  } else {
    return fail(QStringLiteral("unknown widget action: ") + host.left(100));
  }
  return a;
}

}  // namespace qm
