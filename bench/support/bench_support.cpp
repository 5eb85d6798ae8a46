/*
 * Supplies the shared benchmark runner and a helper that fills a store with open tasks.
 * RatioReporter keeps the console output and also records each successful iteration run's real
 * time in nanoseconds as runs are reported. When the run ends, it pairs every "<op>/quillmere"
 * name with "<op>/floor" and prints both times in microseconds with their ratio. runWithRatios
 * pins the system time zone for the whole run and drives the benchmarks through this reporter.
 */
#include "support/bench_support.h"

#include "core/services/system_time_zone.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>
#include <map>
#include <string>

namespace qm::bench {
namespace {

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      const double perIter = r.GetAdjustedRealTime();  // in the run's time unit
      // Times are turned into nanoseconds so runs in different units compare: 2.5 in kMillisecond
      // becomes 2.5e6 ns. Any other unit is taken as nanoseconds already.
      const double ns = perIter * (r.time_unit == benchmark::kMillisecond   ? 1e6
                                   : r.time_unit == benchmark::kMicrosecond ? 1e3
                                   : r.time_unit == benchmark::kSecond      ? 1e9
                                                                            : 1.0);
      // A later run with the same name replaces the earlier time.
      times_[name] = ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %14s %14s %8s\n", "operation", "quillmere", "floor", "ratio");
    for (const auto& [name, ns] : times_) {
      // rfind splits on the last "/quillmere": "add/quillmere/100" gives op "add" and rest "/100",
      // which is matched with "add/floor/100" and printed as "add/100".
      const auto slash = name.rfind("/quillmere");
      if (slash == std::string::npos) continue;
      const std::string op = name.substr(0, slash);
      std::string rest = name.substr(slash + std::string("/quillmere").size());
      const auto floor = times_.find(op + "/floor" + rest);
      // An unpaired quillmere run still prints, with dashes in the floor and ratio columns. Floor
      // runs are printed only through their pair.
      if (floor == times_.end()) {
        std::printf("%-44s %11.1f us %14s %8s\n", (op + rest).c_str(), ns / 1e3, "-", "-");
        continue;
      }
      std::printf("%-44s %11.1f us %11.1f us %7.2fx\n", (op + rest).c_str(), ns / 1e3, floor->second / 1e3,
                  ns / floor->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int runWithRatios(int argc, char** argv) {
  // Local times are computed as in the application, which pins the system zone at start.
  SystemTimeZonePin timeZone;
  benchmark::Initialize(&argc, argv);
  // Unrecognized flags end the run with 1 before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

void insertOpenTasks(SQLite::Database& db, int count) {
  db.exec("BEGIN");
  SQLite::Statement ins(
      db, "INSERT INTO tasks (id, title, sort_order, created_at, updated_at, tags) VALUES (?, ?, ?, ?, ?, 'home')");
  for (int i = 0; i < count; ++i) {
    ins.bind(1, "t" + std::to_string(i));
    ins.bind(2, "Task " + std::to_string(i));
    // sort_order steps by 1000, so row 3 sorts at 3000.
    ins.bind(3, i * 1000);
    ins.bind(4, 1'735'689'600 + i);
    ins.bind(5, 1'735'689'600 + i);
    ins.exec();
    // reset lets the one prepared statement be bound again for the next row, all inside the single
    // transaction.
    ins.reset();
  }
  db.exec("COMMIT");
}

}  // namespace qm::bench
