#pragma once

// The desktop form of the home widget: its data is a JSON file in the data folder ("widget.json")
// that status-bar modules read, and its buttons are `quillmere widget URI` commands.
//
// The file holds the six texts "task_rows", "timer_status", "timer_phase", "timer_title",
// "timer_end_at_millis" and "timer_remaining_seconds", and "expanded_parent_ids" when a widget wrote
// it. Writes go through a temporary file that is flushed and renamed over the old one, so a reader
// never sees half a file; a damaged file reads as empty and is rewritten by the next push.

#include "data/local/records.h"
#include "data/models/timer_state.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

QString homeWidgetFile(const QString& dataDir);

// Anything but a regular file at the file's path (a link, a FIFO, a folder, a device) is refused:
// never read, never replaced, and not followed (a link's target is never written). The reason, in
// one line, for such a path; nothing for a regular file or none at all.
std::optional<QString> homeWidgetFileRefusal(const QString& dataDir);

// The file's object; empty when it is missing, refused (reason in `error`) or not a JSON object.
// Never blocks: the file is opened non-blocking and read only when it is a regular file.
QJsonObject readHomeWidgetStore(const QString& dataDir, QString* error = nullptr);
// Replaces the file atomically; false (reason in `error`) when it is refused or cannot be written.
bool writeHomeWidgetStore(const QString& dataDir, const QJsonObject& store, QString* error = nullptr);

// "expanded_parent_ids" read defensively: missing, empty, not JSON or not an array gives none; items
// that are not texts are skipped. The value may be a JSON text (as the phone's store keeps it) or an
// array.
QSet<QString> expandedParentIds(const QJsonObject& store);

// The rows: each listed top-level task (subtask counts from the live subtasks of `all`, completed
// ones included), its listed subtasks under it when expanded, then listed subtasks whose parent is
// not a listed top-level row.
QJsonArray homeWidgetRows(const QList<Task>& listed, const QList<Task>& all, const QSet<QString>& expanded);

// Writes the six keys for these tasks and this timer state (keeping the widget's own keys).
// `all` empty: the listed tasks are counted instead. False, with the reason in `error` and one log
// line, when the file is refused or cannot be written.
bool pushHomeWidgetData(const QString& dataDir, const QList<Task>& listed, const QList<Task>& all,
                        const TimerState& timer, const QDateTime& now, QString* error = nullptr);

// A widget action: its host and, for toggle_task, the task id.
struct WidgetAction {
  enum class Kind { ToggleTimer, CancelTimer, ToggleTask, Refresh };
  Kind kind = Kind::Refresh;
  QString taskId;
};
// Reads "quillmere://toggle_timer", "quillmere://cancel_timer", "quillmere://toggle_task/ID",
// "quillmere://refresh_widget". Anything else is refused with a one-line reason in `error`.
std::optional<WidgetAction> parseWidgetUri(const QString& uri, QString* error);

}  // namespace qm
