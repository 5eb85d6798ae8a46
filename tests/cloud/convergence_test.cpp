// Whatever people do on any of their devices, online or offline, in any order, every device ends
// with the same data and nothing they wrote is lost: seeded random sequences over the local Supabase
// test server, checked after a final round of syncs. A failing seed prints its replay.
//
// The long run: QM_CONVERGENCE_SEEDS=N (and QM_CONVERGENCE_FIRST_SEED, QM_CONVERGENCE_STEPS) with
// the filter ConvergenceLongRun.*, see tools/convergence.sh.

#include "convergence_harness.h"

#include "support/await.h"
#include "support/cloud_server_suite.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace qm::convergence {
namespace {

using namespace Qt::StringLiterals;

class ConvergenceTest : public test::CloudServerSuite {
 protected:
  void SetUp() override {
    CloudServerSuite::SetUp();
    if (!server_) return;
    server_->setMaxRows(7);  // as low as the service's pages, so paging is exercised
  }
  void TearDown() override {
    if (server_) server_->setMaxRows(1000);
  }

  static Outcome runSeed(quint64 seed, SimOptions options, QString* replay = nullptr) {
    Simulation sim(*server_, seed, options);
    sim.run();
    Outcome out = sim.check();
    if (replay) *replay = sim.replay();
    return out;
  }
};

struct QuickCase {
  int devices;
  quint64 seed;
};

class ConvergenceQuick : public ConvergenceTest, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(ConvergenceQuick, EveryDeviceEndsWithTheServersRows) {
  SimOptions o;
  o.devices = GetParam().devices;
  o.steps = 30;
  QString replay;
  const Outcome out = runSeed(GetParam().seed, o, &replay);
  EXPECT_TRUE(out.ok()) << out.describe().toStdString() << "\nreplay:\n" << replay.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConvergenceQuick,
                         ::testing::Values(QuickCase{2, 1}, QuickCase{2, 2}, QuickCase{2, 3}, QuickCase{3, 4},
                                           QuickCase{3, 5}),
                         [](const ::testing::TestParamInfo<QuickCase>& info) {
                           return "devices" + std::to_string(info.param.devices) + "_seed" +
                                  std::to_string(info.param.seed);
                         });

// Not part of the suite's run: many seeds, with figures for docs/performance.md. Without the
// variable no server is started.
class ConvergenceLongRun : public ConvergenceTest {
 protected:
  static int seeds() { return qEnvironmentVariableIntValue("QM_CONVERGENCE_SEEDS"); }
  static void SetUpTestSuite() {
    if (seeds() > 0) ConvergenceTest::SetUpTestSuite();
  }
  void SetUp() override {
    if (seeds() <= 0) GTEST_SKIP() << "set QM_CONVERGENCE_SEEDS (tools/convergence.sh)";
    ConvergenceTest::SetUp();
  }
};

TEST_F(ConvergenceLongRun, Seeds) {
  const int seeds = ConvergenceLongRun::seeds();
  const quint64 first = qEnvironmentVariableIsSet("QM_CONVERGENCE_FIRST_SEED")
                            ? qEnvironmentVariable("QM_CONVERGENCE_FIRST_SEED").toULongLong()
                            : 1000;
  const int steps = qEnvironmentVariableIsSet("QM_CONVERGENCE_STEPS") ? qEnvironmentVariableIntValue("QM_CONVERGENCE_STEPS") : 40;
  QElapsedTimer clock;
  clock.start();
  int actions = 0, divergences = 0, lost = 0, crossUser = 0, counts = 0, unsettled = 0, failedSeeds = 0;
  for (int n = 0; n < seeds; ++n) {
    server_->reset();
    SimOptions o;
    o.devices = 2 + int((first + n) % 2);
    o.steps = steps;
    QString replay;
    const Outcome out = runSeed(first + n, o, &replay);
    actions += out.actions;
    divergences += int(out.divergences.size());
    lost += int(out.lostWrites.size());
    crossUser += int(out.crossUser.size());
    counts += int(out.countMismatches.size());
    unsettled += int(out.unsettled.size());
    if (!out.ok()) {
      ++failedSeeds;
      ADD_FAILURE() << "seed " << first + n << ":\n" << out.describe().toStdString() << "\nreplay:\n"
                    << replay.toStdString();
    }
  }
  std::printf(
      "convergence: %d sequences (seeds %llu..%llu, %d steps, 2-3 devices), %d actions, %d failing sequences, "
      "%d divergences, %d lost writes, %d rows under another user, %d count mismatches, %d unsettled, %.1f s\n",
      seeds, static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + seeds - 1), steps,
      actions, failedSeeds, divergences, lost, crossUser, counts, unsettled, clock.elapsed() / 1000.0);
}

}  // namespace
}  // namespace qm::convergence
