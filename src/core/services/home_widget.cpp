#include "core/services/home_widget.h"

#include "base/log.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>

namespace qm {

namespace {

bool hasParent(const Task& t) {
  return t.parentId && !t.parentId->isEmpty();
}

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

QJsonObject readHomeWidgetStore(const QString& dataDir) {
  QFile f(homeWidgetFile(dataDir));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(f.read(1 << 20));
  return doc.isObject() ? doc.object() : QJsonObject();
}

bool writeHomeWidgetStore(const QString& dataDir, const QJsonObject& store) {
  QDir().mkpath(dataDir);
  QSaveFile f(homeWidgetFile(dataDir));
  if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(store).toJson(QJsonDocument::Compact)) < 0 ||
      !f.commit()) {
    log::debug(QStringLiteral("Widget data not written: ") + f.errorString());
    return false;
  }
  return true;
}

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
    const bool open = expanded.contains(t.id) && c.second > 0;
    rows.append(row(t, false, c.first, c.second, open));
    if (!open) continue;
    for (const auto& s : listed)
      if (hasParent(s) && *s.parentId == t.id) rows.append(row(s, true, 0, 0, false));
  }
  for (const auto& s : listed)
    if (hasParent(s) && !topLevel.contains(*s.parentId)) rows.append(row(s, true, 0, 0, false));
  return rows;
}

void pushHomeWidgetData(const QString& dataDir, const QList<Task>& listed, const QList<Task>& all,
                        const TimerState& timer, const QDateTime& now) {
  QJsonObject store = readHomeWidgetStore(dataDir);
  const QJsonArray rows = homeWidgetRows(listed, all, expandedParentIds(store));
  QString title;
  if (timer.activeTaskId)
    for (const auto& t : listed)
      if (t.id == *timer.activeTaskId) title = t.title;
  const bool running = timer.status == TimerStatus::running;
  store.insert(QStringLiteral("task_rows"), QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
  store.insert(QStringLiteral("timer_status"), timerStatusName(timer.status));
  store.insert(QStringLiteral("timer_phase"), timerPhaseName(timer.phase));
  store.insert(QStringLiteral("timer_title"), title);
  store.insert(
      QStringLiteral("timer_end_at_millis"),
      running ? QString::number(now.addSecs(timer.remainingSeconds).toMSecsSinceEpoch()) : QStringLiteral("0"));
  store.insert(QStringLiteral("timer_remaining_seconds"), QString::number(timer.remainingSeconds));
  writeHomeWidgetStore(dataDir, store);
}

std::optional<WidgetAction> parseWidgetUri(const QString& uri, QString* error) {
  const auto fail = [error](const QString& why) -> std::optional<WidgetAction> {
    if (error) *error = why;
    return std::nullopt;
  };
  const QUrl url(uri, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("quillmere") || url.host().isEmpty())
    return fail(QStringLiteral("not a quillmere:// widget action: ") + uri.left(200));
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
