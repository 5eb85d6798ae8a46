#pragma once

#include "base/run_to_completion.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <qcoro/qcorotask.h>

namespace SQLite {
class Database;
}

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace qm::bench {

// Drives the event loop until the task is done; the benchmark's own thread is the application's
// main thread, as in the app.
template <typename T>
T runSync(QCoro::Task<T> task) {
  return runToCompletion(std::move(task));
}

using qm::asTask;

// Inserts `count` open top-level tasks ("Task 0", "Task 1", … tagged home) in one transaction: the
// list the start-up and window benchmarks load.
void insertOpenTasks(SQLite::Database& db, int count);

// Runs the registered benchmarks and then prints, for every pair named "<op>/quillmere" and
// "<op>/floor", the ratio of their times. Call from main after creating a QCoreApplication.
int runWithRatios(int argc, char** argv);

}  // namespace qm::bench
