/*
 * Builds the store, repositories and fakes the timer depends on, and creates engines only on
 * demand. The engine's dependencies point at this fixture's members, and its settings lambda reads
 * `settings` at every call, so a test that edits `settings` changes what the engine sees next.
 * Engines are torn down before the repositories they use, and queued events are drained
 * afterwards.
 */
#include "support/timer_fixture.h"

#include "data/local/daos/settings_dao.h"
#include "features/timer/timer_engine.h"
#include "support/await.h"

#include <stdexcept>

namespace qm::test {

// The clock is declared first, so it exists before db is opened with it.
TimerFixture::TimerFixture()
    : clock(QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::LocalTime)),
      db(dir.file(QString::fromLatin1(AppDatabase::fileName)), clock),
      pomodoros(db, auth),
      attributions(db, auth),
      tasks(db, auth, reminders),
      settingsStore(SettingsDao(db)) {}

TimerFixture::~TimerFixture() {
  // The engine goes first, and its queued work is then drained while the repositories and fakes it
  // refers to are still alive.
  engine.reset();
  drainEvents();
}

TimerEngine& TimerFixture::startEngine() {
  buildEngine();
  await(engine->restored());
  return *engine;
}

TimerEngine& TimerFixture::buildEngine() {
  // Any earlier engine is destroyed and drained first, so two engines never share the store at
  // once.
  stopEngine();
  engine = std::make_unique<TimerEngine>(TimerEngine::Dependencies{
      .pomodoros = pomodoros,
      .attributions = attributions,
      .tasks = tasks,
      .settingsStore = settingsStore,
      .audio = audio,
      .tray = tray,
      .notifications = notifications,
      .clock = clock,
      .settings = [this] { return settings; },
  });
  return *engine;
}

void TimerFixture::stopEngine() {
  engine.reset();
  drainEvents();
}

std::optional<QString> TimerFixture::stored(const QString& key) {
  return await(settingsStore.getString(key));
}

void TimerFixture::store(const QString& key, const QString& value) {
  await(settingsStore.setString(key, value));
}

PomodoroSession TimerFixture::session(const QString& id) {
  const auto row = await(pomodoros.getById(id));
  if (!row) throw std::runtime_error("no such session");
  return *row;
}

QString TimerFixture::createTask(const QString& title) {
  return await(tasks.create(title)).id;
}

Task TimerFixture::task(const QString& id) {
  const auto row = await(tasks.getById(id));
  if (!row) throw std::runtime_error("no such task");
  return *row;
}

QString TimerFixture::harvestTomato() {
  // A 25-minute work session with no task, started at the clock's current time and completed
  // immediately.
  const QString id = await(pomodoros.startSession(25, std::nullopt, QStringLiteral("work")));
  await(pomodoros.completeSession(id));
  return id;
}

void TimerFixture::tickAfterMs(qint64 ms) {
  // The clock moves first, so the tick reads the new time.
  clock.advanceMs(ms);
  engine->tick();
}

}  // namespace qm::test
