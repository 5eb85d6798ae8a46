// The user actions of a simulated sequence, each one step of the replay.

#include "convergence_harness.h"

#include "support/await.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>

namespace qm::convergence {

using namespace Qt::StringLiterals;
using test::await;

namespace {

// actionCount sizes kWeights, so the weights follow this enum entry for entry; adding or
// reordering an action means editing both.
enum Action {
  createTask,
  createSubtask,
  createRepeating,
  editTitle,
  editNotes,
  editTags,
  editDeadline,
  editReminder,
  completeTask,
  reopenTask,
  reorder,
  pin,
  deleteTask,
  undoDelete,
  recordTomato,
  removeAttribution,
  reminderFires,
  editDuringPush,
  toggleOnline,
  syncNow,
  toggleRealtime,
  switchUser,
  syncLosingAnswer,
  actionCount
};

// How often each action comes up, relative to the others.
constexpr int kWeights[actionCount] = {8, 4, 3, 5, 3, 3, 2, 2, 5, 2, 2, 2, 3, 2, 5, 2, 1, 2, 3, 12, 2, 1, 2};

QString shortId(const QString& id) { return id.left(8); }

// An edit made while the device's push of `stored` waits for its answer: the user changes that very row.
QCoro::Task<> editInFlight(Simulation* sim, int device, QString table, QJsonObject stored) {
  // Only task rows are edited; answers for other tables pass through untouched.
  if (table != u"tasks"_s) co_return;
  const QString id = stored.value(u"id"_s).toString();
  TaskPatch p;
  p.title = stored.value(u"title"_s).toString() + u" (edited in flight)"_s;
  // The clock moves first, so the edit is stamped after the row whose push it interrupts.
  sim->advanceTime(1);
  co_await sim->device(device).tasks->update(id, p);
  sim->note(QStringLiteral("%1: edit %2 title while its push is in flight").arg(sim->device(device).name, shortId(id)));
  // The edit happened inside the sync, so it is recorded here rather than after the action.
  sim->recordWrites(device);
}

}  // namespace

QString Simulation::tag() const {
  static const QStringList tags{u"work"_s, u"home"_s, u"read"_s, u"学习"_s, u"gym"_s};
  // The index depends only on seed_, not on the step, so calls within a run get the same one of
  // the five tags while seed_ is unchanged.
  return tags[int(seed_ % 5)];
}

QList<Task> Simulation::liveTasks(Device& d, bool topLevelOnly) {
  // Signed out, the lookup passes nullopt instead of a user id.
  QList<Task> out = await(d.tasks->getAll(d.user ? std::optional<QString>(d.user->id) : std::nullopt));
  if (topLevelOnly) out.erase(std::remove_if(out.begin(), out.end(), [](const Task& t) { return t.parentId.has_value(); }), out.end());
  // A stable order for the replay: by title, then id.
  std::sort(out.begin(), out.end(), [](const Task& a, const Task& b) {
    return std::tie(a.title, a.id) < std::tie(b.title, b.id);
  });
  return out;
}

QList<QString> Simulation::sessionsWithAttributions(Device& d) {
  const QString owner = d.user ? d.user->id : QString();
  // Lists sessions that have at least one live attribution and belong to this owner. coalesce maps
  // a null user_id to the empty string, so a signed-out device, whose owner is empty, matches its
  // unowned sessions.
  auto read = d.db->run([owner](SQLite::Database& c) {
    QList<QString> ids;
    SQLite::Statement st(c,
                         "SELECT DISTINCT a.session_id FROM session_attributions a JOIN pomodoro_sessions s "
                         "ON s.id = a.session_id WHERE a.deleted_at IS NULL AND s.deleted_at IS NULL AND "
                         "coalesce(s.user_id, '') = ? ORDER BY s.started_at, a.session_id");
    st.bind(1, owner.toStdString());
    while (st.executeStep()) ids << QString::fromStdString(st.getColumn(0).getString());
    return ids;
  });
  return await(test::asTask(std::move(read)));
}

void Simulation::run() {
  for (int i = 0; i < options_.steps; ++i) step();
}

void Simulation::step() {
  ++step_;
  // pick(n) is used as an index in [0, n), so each step moves the simulated clock 1 to 30 seconds.
  time_.advanceSecs(1 + pick(30));
  int total = 0;
  for (int w : kWeights) total += w;
  int roll = pick(total);
  int action = 0;
  while (roll >= kWeights[action]) roll -= kWeights[action++];
  const int dev = pick(int(devices_.size()));
  doAction(dev, action);
}

// When an action has nothing to act on, it returns the result of a fallback call. Every chain ends
// at createTask or syncNow, both of which act. actions_ counts both calls, but the closing drain
// and recordWrites run only in the inner one.
void Simulation::doAction(int i, int action) {
  Device& d = device(i);
  ++actions_;
  const QString who = d.name;
  const auto say = [this, &who](const QString& what) { note(who + u": "_s + what); };
  // Any exception an action raises becomes a replay note, so one failing action does not end the
  // run.
  try {
    QList<Task> tasks = liveTasks(d);
    QList<Task> open;
    for (const Task& t : tasks)
      if (!t.isCompleted && !t.isTemplate) open << t;
    // Picks uniformly with the seeded generator; an empty list gives nullopt, which triggers a
    // fallback.
    const auto any = [this](const QList<Task>& list) -> std::optional<Task> {
      if (list.isEmpty()) return std::nullopt;
      return list[pick(int(list.size()))];
    };
    switch (action) {
      case createTask: {
        const QString title = QStringLiteral("task %1 #%2").arg(++titleCounter_).arg(tag());
        const Task t = await(d.tasks->create(title));
        say(QStringLiteral("create \"%1\" -> %2").arg(title, shortId(t.id)));
        break;
      }
      case createSubtask: {
        QList<Task> parents;
        for (const Task& t : open)
          if (!t.parentId) parents << t;
        const auto parent = any(parents);
        if (!parent) return doAction(i, createTask);
        NewTaskOptions o;
        o.parentId = parent->id;
        const Task t = await(d.tasks->create(QStringLiteral("sub %1").arg(++titleCounter_), o));
        say(QStringLiteral("create subtask %1 under %2").arg(shortId(t.id), shortId(parent->id)));
        break;
      }
      case createRepeating: {
        NewTaskOptions o;
        o.repeatType = pick(2) ? u"daily"_s : u"weekly"_s;
        // Deadline 1 to 48 hours after the device's clock.
        o.deadline = d.clock.now().addSecs(3600 * (1 + pick(48)));
        const Task t = await(d.tasks->create(QStringLiteral("repeat %1").arg(++titleCounter_), o));
        say(QStringLiteral("create %1 repeating task -> %2").arg(*o.repeatType, shortId(t.id)));
        break;
      }
      case editTitle:
      case editNotes:
      case editTags:
      case editDeadline:
      case editReminder: {
        const auto t = any(tasks);
        if (!t) return doAction(i, createTask);
        TaskPatch p;
        QString what;
        if (action == editTitle) {
          // Keeps the first two words, so titles do not grow over repeated edits: "task 12 #work"
          // becomes "task 12 v345".
          p.title = t->title.section(u' ', 0, 1) + QStringLiteral(" v%1").arg(pick(1000));
          what = u"title"_s;
        } else if (action == editNotes) {
          // chance(20) chooses between an empty optional and a new value for the field.
          p.notes = chance(20) ? std::optional<QString>() : std::optional<QString>(QStringLiteral("note %1").arg(pick(1000)));
          what = u"notes"_s;
        } else if (action == editTags) {
          p.tags = chance(20) ? std::optional<QString>() : std::optional<QString>(tag() + u",t"_s + QString::number(pick(5)));
          what = u"tags"_s;
        } else if (action == editDeadline) {
          p.deadline = chance(20) ? std::optional<QDateTime>() : std::optional<QDateTime>(d.clock.now().addDays(1 + pick(9)));
          what = u"deadline"_s;
        } else {
          p.reminderAt = chance(20) ? std::optional<QDateTime>() : std::optional<QDateTime>(d.clock.now().addSecs(600 + pick(6000)));
          what = u"reminder"_s;
        }
        await(d.tasks->update(t->id, p));
        say(QStringLiteral("edit %1 of %2").arg(what, shortId(t->id)));
        break;
      }
      case completeTask: {
        const auto t = any(open);
        if (!t) return doAction(i, createTask);
        await(d.tasks->complete(t->id));
        say(QStringLiteral("complete %1%2").arg(shortId(t->id), t->repeatTemplateId ? u" (repeating)"_s : QString()));
        break;
      }
      case reopenTask: {
        QList<Task> done;
        for (const Task& t : tasks)
          if (t.isCompleted) done << t;
        const auto t = any(done);
        if (!t) return doAction(i, completeTask);
        await(d.tasks->uncomplete(t->id));
        say(QStringLiteral("reopen %1").arg(shortId(t->id)));
        break;
      }
      case reorder: {
        QList<Task> top;
        for (const Task& t : open)
          if (!t.parentId) top << t;
        // Shuffling with rng_ keeps the new order reproducible from the seed.
        std::shuffle(top.begin(), top.end(), rng_);
        await(d.tasks->reorderSiblings(top));
        say(QStringLiteral("reorder %1 tasks").arg(top.size()));
        break;
      }
      case pin: {
        const auto t = any(open);
        if (!t) return doAction(i, createTask);
        await(d.tasks->togglePin(t->id, !t->isPinned));
        say(QStringLiteral("%1 %2").arg(t->isPinned ? u"unpin"_s : u"pin"_s, shortId(t->id)));
        break;
      }
      case deleteTask: {
        const auto t = any(tasks);
        if (!t) return doAction(i, createTask);
        // Kept so a later undoDelete on this device can restore exactly these rows.
        d.lastDelete = await(d.tasks->deleteForUndo(t->id));
        say(QStringLiteral("delete %1 (%2 rows)").arg(shortId(t->id)).arg(d.lastDelete->removed.size()));
        break;
      }
      case undoDelete: {
        if (!d.lastDelete) return doAction(i, deleteTask);
        await(d.tasks->undoDelete(*d.lastDelete));
        say(QStringLiteral("undo the delete of %1").arg(d.lastDelete->removed.isEmpty() ? u"-"_s : shortId(d.lastDelete->removed.first())));
        // Cleared so the same delete is never undone twice; a later undo falls back to a new
        // delete.
        d.lastDelete.reset();
        break;
      }
      case recordTomato: {
        QList<Task> candidates = open;
        if (candidates.isEmpty()) return doAction(i, createTask);
        std::shuffle(candidates.begin(), candidates.end(), rng_);
        QList<QString> ids{candidates[0].id};
        // The second task is added only when there are at least two open tasks.
        if (candidates.size() > 1 && chance(40)) ids << candidates[1].id;
        // The timer records the phase on its active task when one is chosen; a phase may be pushed
        // while it runs, and may end abandoned, which is no tomato.
        const bool onTask = chance(50);
        const QString s = await(d.sessions->startSession(25, onTask ? std::optional<QString>(ids[0]) : std::nullopt, u"work"_s));
        // Syncing mid-phase pushes the running session before it is completed or abandoned.
        if (onTask && chance(30)) {
          say(QStringLiteral("phase %1 starts on %2").arg(shortId(s), shortId(ids[0])));
          recordWrites(i);
          syncDevice(i);
        }
        time_.advanceSecs(1);
        if (onTask && chance(25)) {
          await(d.sessions->abandonSession(s));
          say(QStringLiteral("phase %1 on %2 abandoned").arg(shortId(s), shortId(ids[0])));
          break;
        }
        // Only a completed phase gets attributed to the chosen tasks.
        await(d.sessions->completeSession(s));
        await(d.attributions->attributeAndRecount(s, ids));
        QStringList shown;
        for (const QString& id : ids) shown << shortId(id);
        say(QStringLiteral("tomato %1 for %2").arg(shortId(s), shown.join(u", "_s)));
        break;
      }
      case removeAttribution: {
        const QList<QString> sessions = sessionsWithAttributions(d);
        if (sessions.isEmpty()) return doAction(i, recordTomato);
        const QString s = sessions[pick(int(sessions.size()))];
        QList<QString> keep;
        // Only live attributions are kept; dropping one at random can leave none, and then the
        // tomato counts for zero tasks.
        for (const SessionAttribution& a : await(d.attributions->getForSessions({s})))
          if (!a.deletedAt) keep << a.taskId;
        if (!keep.isEmpty()) keep.removeAt(pick(int(keep.size())));
        await(d.attributions->attributeAndRecount(s, keep));
        say(QStringLiteral("tomato %1 now counts for %2 task(s)").arg(shortId(s)).arg(keep.size()));
        break;
      }
      case reminderFires: {
        const auto t = any(open);
        if (!t) return doAction(i, createTask);
        await(d.tasks->markReminded({t->id}));
        say(QStringLiteral("reminder of %1 fires").arg(shortId(t->id)));
        break;
      }
      case editDuringPush: {
        // Needs a signed-in, online device for a push to happen; otherwise it falls back to a
        // plain sync.
        if (!d.user || d.cloud->offline) return doAction(i, syncNow);
        const auto t = any(open);
        if (!t) return doAction(i, createTask);
        TaskPatch p;
        p.notes = QStringLiteral("before push %1").arg(pick(1000));
        await(d.tasks->update(t->id, p));
        recordWrites(i);
        // While this hook is set, each upsert answer triggers an edit of the row just pushed. It
        // is cleared right after the sync, so only this sync sees it.
        d.cloud->onUpsertAnswered = [this, i](QString table, QJsonObject stored) {
          return editInFlight(this, i, std::move(table), std::move(stored));
        };
        say(QStringLiteral("edit %1, then sync with an edit while the push is in flight").arg(shortId(t->id)));
        syncDevice(i);
        d.cloud->onUpsertAnswered = nullptr;
        break;
      }
      case toggleOnline:
        d.cloud->offline = !d.cloud->offline;
        say(d.cloud->offline ? u"goes offline"_s : u"comes back online"_s);
        break;
      case syncNow:
        if (!d.user) {
          say(u"sync skipped (signed out)"_s);
          break;
        }
        syncDevice(i);
        break;
      case syncLosingAnswer:
        if (!d.user || d.cloud->offline) return doAction(i, syncNow);
        // Set for this one sync only and reset right after it.
        d.cloud->failAfterCommit = 1;
        say(u"sync; the answer to the first write is lost after the server committed it"_s);
        syncDevice(i);
        d.cloud->failAfterCommit = 0;
        break;
      case toggleRealtime:
        if (!options_.realtime || !d.user) return doAction(i, syncNow);
        d.realtime = !d.realtime;
        // Starting realtime needs the user id; stopping does not.
        if (d.realtime) d.sync->startRealtime(d.user->id);
        else d.sync->stopRealtime();
        say(d.realtime ? u"realtime on"_s : u"realtime off"_s);
        break;
      case switchUser: {
        if (!options_.secondUser || i != 0) return doAction(i, syncNow);
        // Alternates users: signed out or signed in as users_[0] gives 1, and signed in as the
        // other user gives 0.
        const int next = !d.user ? 1 : (d.user->id == users_[0].id ? 1 : 0);
        if (d.user) signOut(i);
        // Sometimes a few writes happen signed out first; the next user claims them.
        if (chance(30)) {
          const Task t = await(d.tasks->create(QStringLiteral("signed-out %1").arg(++titleCounter_)));
          say(QStringLiteral("create while signed out -> %1").arg(shortId(t.id)));
          recordWrites(i);
        }
        signIn(i, next);
        break;
      }
      default:
        break;
    }
  } catch (const std::exception& e) {
    say(QStringLiteral("action %1 raised: %2").arg(action).arg(QString::fromUtf8(e.what())));
  }
  // Queued events are delivered before the device's writes are recorded.
  test::drainEvents();
  recordWrites(i);
}

}  // namespace qm::convergence
