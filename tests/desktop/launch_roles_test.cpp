// The program's processes meeting on one data folder: who performs a request, and that every request
// a launch reports as done was done. Runs the built program.

#include "core/services/desktop/single_instance.h"
#include "core/services/home_widget.h"
#include "desktop_test_paths.h"
#include "support/await.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {
namespace {

using test::waitUntil;

class LaunchRolesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = test::buildDir() + QStringLiteral("/quillmere");
    if (!QFileInfo::exists(program_)) GTEST_SKIP() << "the program is not built";
    env_ = QProcessEnvironment::systemEnvironment();
    // A private runtime folder and home, so nothing meets the user's own Quillmere or launchers.
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
    QDir().mkpath(home_.filePath(QStringLiteral("run")));
    QFile::setPermissions(home_.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env_.insert(QStringLiteral("HOME"), home_.path());
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env_.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("share")));
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env_.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env_.remove(QStringLiteral("QUILLMERE_DATA_DIR"));
    env_.remove(QStringLiteral("QUILLMERE_PROBE"));
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home_.filePath(QStringLiteral("run"))));
  }
  void TearDown() override {
    for (auto& p : started_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
      }
    }
    if (oldRuntime_.isNull())
      qunsetenv("XDG_RUNTIME_DIR");
    else
      qputenv("XDG_RUNTIME_DIR", oldRuntime_);
  }

  QProcess* start(QStringList args, const QProcessEnvironment& extra = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = env_;
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    process->setProcessEnvironment(env);
    process->start(program_, QStringList{QStringLiteral("--data-dir"), data_.path()} + args);
    EXPECT_TRUE(process->waitForStarted(30000));
    started_.push_back(std::move(process));
    return started_.back().get();
  }
  // Exit code once it has finished (-1 if it does not within a minute).
  static int finish(QProcess* p) {
    if (!p->waitForFinished(60000)) return -1;
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
  }
  QString timerStatus() const { return readHomeWidgetStore(data_.path())[QStringLiteral("timer_status")].toString(); }
  QString channel() const { return *instanceChannelFor(data_.path()).path; }

  QString program_;
  QProcessEnvironment env_;
  QTemporaryDir home_;
  QTemporaryDir data_;
  QByteArray oldRuntime_;
  std::vector<std::unique_ptr<QProcess>> started_;
};

TEST_F(LaunchRolesTest, SimultaneousWidgetActionsWithoutAWindowAllHappen) {
  // Each round two toggles arrive at once: the timer starts (or resumes) and pauses again.
  for (int round = 0; round < 3; ++round) {
    QProcess* a = start({QStringLiteral("widget"), QStringLiteral("quillmere://toggle_timer")});
    QProcess* b = start({QStringLiteral("widget"), QStringLiteral("quillmere://toggle_timer")});
    EXPECT_EQ(finish(a), 0) << a->readAllStandardError().toStdString();
    EXPECT_EQ(finish(b), 0) << b->readAllStandardError().toStdString();
    EXPECT_EQ(timerStatus(), "paused") << "round " << round << ": one of two acknowledged toggles was lost";
  }
}

TEST_F(LaunchRolesTest, AStandaloneCardIsRaisedAndEverythingElseStillHappens) {
  QProcess* card = start({QStringLiteral("--quick-add")});
  ASSERT_TRUE(waitUntil([&] { return instanceHeld(cardChannelFor(channel())); }, 60000))
      << card->readAllStandardError().toStdString();

  // A second quick add raises the open card: it returns at once and no second card stays up.
  QProcess* again = start({QStringLiteral("--quick-add")});
  EXPECT_EQ(finish(again), 0) << again->readAllStandardError().toStdString();
  EXPECT_EQ(card->state(), QProcess::Running);

  // The card does not stand in for the window: a widget action is performed on the store.
  QProcess* toggle = start({QStringLiteral("widget"), QStringLiteral("quillmere://toggle_timer")});
  EXPECT_EQ(finish(toggle), 0) << toggle->readAllStandardError().toStdString();
  EXPECT_EQ(timerStatus(), "running");

  // And a plain launch opens the window.
  QProcessEnvironment probe;
  probe.insert(QStringLiteral("QUILLMERE_PROBE"), QStringLiteral("first-frame"));
  QProcess* window = start({}, probe);
  EXPECT_EQ(finish(window), 0) << window->readAllStandardError().toStdString();
  EXPECT_TRUE(window->readAllStandardOutput().contains("first-frame"));
}

TEST_F(LaunchRolesTest, LaunchesDuringAColdStartReachTheWindowWhichNeverMapsQtNetwork) {
  // Five at once on a new data folder: one becomes the window, the others wait for it and hand over.
  std::vector<QProcess*> launches;
  for (int i = 0; i < 5; ++i) launches.push_back(start({}));
  auto finished = [&] {
    return std::count_if(launches.begin(), launches.end(), [](QProcess* p) { return p->state() == QProcess::NotRunning; });
  };
  ASSERT_TRUE(waitUntil([&] { return finished() >= 4; }, 120000));
  test::drainEvents();
  ASSERT_EQ(finished(), 4);
  QProcess* window = nullptr;
  for (QProcess* p : launches) {
    if (p->state() != QProcess::NotRunning) {
      window = p;
      continue;
    }
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  }
  ASSERT_TRUE(window);

  // The window is up and serving without QtNetwork (nor what it pulls in) in its memory.
  QFile maps(QStringLiteral("/proc/%1/maps").arg(window->processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  EXPECT_TRUE(mapped.contains("libQt6Widgets"));
  EXPECT_FALSE(mapped.contains("libQt6Network"));
}

}  // namespace
}  // namespace qm
