// Start-up to the point where the first screen would be mounted (settings loaded, migrations done),
// on an empty store and on one of 10,000 tasks, beside a floor that only opens the SQLite file.

#include "core/deep_links.h"
#include "core/registry.h"
#include "core/services/null_services.h"
#include "core/startup.h"
#include "data/local/app_database.h"
#include "data/sync/cloud_config.h"
#include "support/bench_support.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

namespace qm::bench {
namespace {

QString storeDir(int tasks) {
  static std::map<int, QTemporaryDir*> dirs;
  auto& dir = dirs[tasks];
  if (dir) return dir->path();
  dir = new QTemporaryDir;
  {
    AppDatabase db(dir->filePath(QString::fromLatin1(AppDatabase::fileName)));
    runSync(asTask(db.run([tasks](SQLite::Database& c) { insertOpenTasks(c, tasks); }, tables::Tasks)));
  }
  return dir->path();
}

void startOnce(const QString& dir) {
  Registry registry(RegistryConfig{dir});
  SupabaseService cloud(CloudConfig{});
  NullNotificationSetup notifications;
  CommandLineLinkSource links({});
  runSync(runStartup(registry, cloud, notifications, links, nullptr));
}

void BM_Startup_Quillmere(benchmark::State& state) {
  const QString dir = storeDir(int(state.range(0)));
  startOnce(dir);  // the first start of a store also runs the one-time migrations
  for (auto _ : state) startOnce(dir);
}
BENCHMARK(BM_Startup_Quillmere)
    ->Name("start-up to first screen/quillmere")
    ->Arg(0)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

void BM_Startup_Floor(benchmark::State& state) {
  const std::string file =
      (storeDir(int(state.range(0))) + QStringLiteral("/") + QString::fromLatin1(AppDatabase::fileName)).toStdString();
  for (auto _ : state) {
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    benchmark::DoNotOptimize(db.execAndGet("PRAGMA user_version").getInt());
  }
}
BENCHMARK(BM_Startup_Floor)->Name("start-up to first screen/floor")->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("QuillmereBench"));
  return qm::bench::runWithRatios(argc, argv);
}
