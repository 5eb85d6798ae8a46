// The cases the random sequences found, each as a short fixed scenario: tomato counts that must
// survive a whole-row last-writer-wins, phases that are no tomato, and attributions that must arrive
// as the server holds them.

#include "convergence_harness.h"

#include "support/await.h"
#include "support/cloud_server_suite.h"

#include <gtest/gtest.h>

namespace qm::convergence {
namespace {

using namespace Qt::StringLiterals;
using test::await;

class ConvergenceRules : public test::CloudServerSuite {
 protected:
  static SimOptions twoDevices() {
    SimOptions o;
    o.devices = 2;
    o.secondUser = false;
    o.realtime = false;
    return o;
  }
  static void expectConverged(Simulation& sim) {
    const Outcome out = sim.check();
    EXPECT_TRUE(out.ok()) << out.describe().toStdString() << "\nreplay:\n" << sim.replay().toStdString();
  }
  static qint64 countOn(Device& d, const QString& taskId) {
    return await(d.tasks->getById(taskId))->completedPomodoros;
  }
  static QString sharedTask(Simulation& sim) {
    const QString id = await(sim.device(0).tasks->create(u"shared"_s)).id;
    EXPECT_TRUE(sim.syncDevice(0));
    EXPECT_TRUE(sim.syncDevice(1));
    return id;
  }
};

// Seeds 1000-1039 of the long run: the timer records its active task on a phase from the start,
// and the phase is pushed while it runs.
TEST_F(ConvergenceRules, APhaseThatRunsOrIsAbandonedCountsNowhere) {
  Simulation sim(*server_, 8001, twoDevices());
  const QString task = sharedTask(sim);
  Device& d0 = sim.device(0);
  const QString running = await(d0.sessions->startSession(25, task, u"work"_s));
  const QString abandoned = await(d0.sessions->startSession(25, task, u"work"_s));
  await(d0.sessions->abandonSession(abandoned));
  sim.recordWrites(0);
  ASSERT_TRUE(sim.syncDevice(0));
  ASSERT_TRUE(sim.syncDevice(1));
  EXPECT_EQ(countOn(sim.device(1), task), 0);
  EXPECT_FALSE(await(sim.device(1).attributions->getBySessionAndTask(running, task)));
  // Finished and attributed, it counts once everywhere.
  await(d0.sessions->completeSession(running));
  await(d0.attributions->attributeAndRecount(running, {task}));
  sim.recordWrites(0);
  expectConverged(sim);
  EXPECT_EQ(countOn(sim.device(1), task), 1);
}

// Seed 1009 of the first long run: another device's later edit of the task carried the count it
// had before it saw the tomato, and won as a whole row.
TEST_F(ConvergenceRules, ATomatoSurvivesALaterEditMadeBeforeItArrived) {
  Simulation sim(*server_, 8002, twoDevices());
  const QString task = sharedTask(sim);
  // The tomato on the first device; the edit on the second, later, before it has pulled the tomato.
  const QString s = await(sim.device(0).sessions->startSession(25, std::nullopt, u"work"_s));
  await(sim.device(0).sessions->completeSession(s));
  await(sim.device(0).attributions->attributeAndRecount(s, {task}));
  sim.recordWrites(0);
  sim.advanceTime(700);  // later than the tomato whatever the devices' skews
  TaskPatch rename;
  rename.title = u"renamed"_s;
  await(sim.device(1).tasks->update(task, rename));
  sim.recordWrites(1);
  ASSERT_TRUE(sim.syncDevice(1));  // the server now holds the renamed row, count 0
  ASSERT_TRUE(sim.syncDevice(0));  // the tomato's device takes the newer row
  EXPECT_EQ(countOn(sim.device(0), task), 1);
  expectConverged(sim);
}

// Seed 1003 of the first long run: a session changed after its attribution was written; a device
// that met the session first made up the attribution with the session's later stamps.
TEST_F(ConvergenceRules, AttributionsArriveAsTheServerHoldsThemWhenTheirSessionChangedLater) {
  Simulation sim(*server_, 8003, twoDevices());
  Device& d0 = sim.device(0);
  const QString a = await(d0.tasks->create(u"first"_s)).id;
  const QString b = await(d0.tasks->create(u"second"_s)).id;
  const QString s = await(d0.sessions->startSession(25, std::nullopt, u"work"_s));
  await(d0.sessions->completeSession(s));
  await(d0.attributions->attributeAndRecount(s, {a, b}));
  sim.recordWrites(0);
  sim.advanceTime(60);
  await(d0.attributions->attributeAndRecount(s, {b}));  // the session's task becomes b; (s, b) stays as it was
  sim.recordWrites(0);
  ASSERT_TRUE(sim.syncDevice(0));
  ASSERT_TRUE(sim.syncDevice(1));  // a fresh device: everything arrives in one run
  expectConverged(sim);
}

}  // namespace
}  // namespace qm::convergence
