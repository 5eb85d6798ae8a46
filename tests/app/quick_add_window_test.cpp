// The quick-add card: a blank field closes, a tagged title plants a tagged task and refreshes the
// widget data, the backdrop closes, a failed save keeps the card open with the text and the reason,
// and a request forwarded to a running instance opens the card there.

#include "features/tasks/quick_add_window.h"
#include "base/async.h"
#include "core/services/desktop/single_instance.h"
#include "core/services/home_widget.h"
#include "core/services/instance_message.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations.h"
#include "task_edit_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace qm {
namespace {

using test::await;
using test::waitUntil;

class QuickAddTest : public test::EditorFixture {};

TEST_F(QuickAddTest, BlankClosesAndATaggedTitlePlantsATaggedTask) {
  QuickAddWindow blank(*registry);
  QSignalSpy blankDone(&blank, &QuickAddWindow::finished);
  blank.present();
  blank.field()->setText("   ");
  await(blank.save());
  EXPECT_EQ(blankDone.size(), 1);
  EXPECT_TRUE(active().isEmpty());

  QuickAddWindow card(*registry);
  QSignalSpy done(&card, &QuickAddWindow::finished);
  card.present();
  QTest::keyClicks(card.field(), "#shop milk");
  QTest::keyClick(card.field(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
  const QList<Task> tasks = active();
  ASSERT_EQ(tasks.size(), 1);
  EXPECT_EQ(tasks.first().title, "milk");
  EXPECT_EQ(tasks.first().tags, QString("shop"));
  // The widget data comes from the store, not from a list still loading.
  const QJsonObject store = readHomeWidgetStore(dir.path());
  const QJsonArray rows = QJsonDocument::fromJson(store["task_rows"].toString().toUtf8()).array();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].toObject()["title"].toString(), "milk");
  EXPECT_EQ(store["timer_status"].toString(), "idle");
}

TEST_F(QuickAddTest, BackdropClosesTheCardDoesNot) {
  QuickAddWindow card(*registry);
  QSignalSpy done(&card, &QuickAddWindow::finished);
  card.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  auto* panel = card.findChild<QWidget*>("quickAddCard");
  QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(4, panel->height() - 4));
  EXPECT_EQ(done.size(), 0);
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(done.size(), 1);
}

TEST_F(QuickAddTest, AFailedSaveKeepsTheTextAndSaysWhy) {
  // A data folder that is a file: the store cannot open.
  const QString blocked = dir.file("blocked");
  QFile f(blocked);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  RegistryConfig c;
  c.dataDir = blocked;
  c.clock = &clock;
  Registry broken(c);
  QuickAddWindow card(broken);
  QSignalSpy done(&card, &QuickAddWindow::finished);
  card.present();
  card.field()->setText("call the bank");
  await(card.save());
  EXPECT_EQ(done.size(), 0);
  EXPECT_TRUE(card.isVisible());
  EXPECT_EQ(card.field()->text(), "call the bank");
  auto* error = card.findChild<QLabel*>("quickAddError");
  EXPECT_FALSE(error->isHidden());
  EXPECT_FALSE(error->text().isEmpty());
  EXPECT_TRUE(card.findChild<QPushButton*>("quickAddSave")->isEnabled());
  // The card grows to hold the reason in full and stays centred.
  auto* panel = card.findChild<QWidget*>("quickAddCard");
  EXPECT_TRUE(waitUntil(
      [&] { return panel->rect().contains(error->geometry()) && error->height() >= error->sizeHint().height(); }));
  EXPECT_LE((panel->geometry().center() - card.rect().center()).manhattanLength(), 2);
}

// Once the task exists the card closes, whatever the widget refresh after it does: keeping it open
// with the text would let a second Enter plant the same task again.
TEST_F(QuickAddTest, AFailedRefreshAfterPlantingStillClosesTheCard) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(homeWidgetFile(dir.path())).constData(), 0600), 0);
  test::LogCapture log;
  QuickAddWindow card(*registry);
  QSignalSpy done(&card, &QuickAddWindow::finished);
  card.present();
  QTest::keyClicks(card.field(), "buy stamps");
  QTest::keyClick(card.field(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
  EXPECT_EQ(active().size(), 1);
  bool logged = false;
  for (const QString& line : log.lines()) logged = logged || line.startsWith("Quick add: widget data not refreshed: ");
  EXPECT_TRUE(logged) << log.lines().join('\n').toStdString();
}

// `--quick-add` on a store that cannot be used shows the card at once with the reason in the user's
// words (not SQLite's), and a try to plant keeps the text.
TEST_F(QuickAddTest, AnUnusableStoreShowsTheCardWithTheReason) {
  struct Case {
    const char* name;
    std::function<QString()> makeDataDir;
    QString (AppLocalizations::*reason)() const;
  };
  const auto fileAt = [&](const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  const Case cases[] = {
      {"the folder is a file",
       [&] {
         fileAt(dir.file("blocked"), "");
         return dir.file("blocked");
       },
       &AppLocalizations::storeErrorUnreachable},
      {"a damaged file",
       [&] {
         fileAt(dir.file("damaged/quillmere_db.sqlite"), QByteArray(4096, 'x'));
         return dir.file("damaged");
       },
       &AppLocalizations::storeErrorDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryConfig config;
    config.dataDir = c.makeDataDir();
    config.clock = &clock;
    Registry broken(config);
    QPointer<QuickAddWindow> card = await(openStandaloneQuickAdd(&broken, &theme));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    auto* error = card->findChild<QLabel*>("quickAddError");
    const QString reason = (card->strings().*c.reason)();
    EXPECT_FALSE(error->isHidden());
    // A damaged store is named by its file on the line after the reason.
    EXPECT_TRUE(error->text().startsWith(reason)) << error->text().toStdString();
    card->field()->setText("call the bank");
    await(card->save());
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->field()->text(), "call the bank");
    EXPECT_TRUE(error->text().startsWith(reason)) << error->text().toStdString();
    delete card.data();
  }
}

// Without a compositing manager the card is its own opaque window: no translucency (which would show
// as a black box) and no backdrop around it.
TEST_F(QuickAddTest, WithoutACompositorTheCardIsPlainAndOpaque) {
  QuickAddWindow dimmed(*registry, QuickAddWindow::Look::dimmed);
  EXPECT_TRUE(dimmed.testAttribute(Qt::WA_TranslucentBackground));

  QuickAddWindow card(*registry, QuickAddWindow::Look::plain);
  card.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  EXPECT_FALSE(card.testAttribute(Qt::WA_TranslucentBackground));
  auto* panel = card.findChild<QWidget*>("quickAddCard");
  test::drainEvents();
  EXPECT_EQ(card.size(), panel->size() + QSize(2, 2));
  const QImage shot = card.grab().toImage();
  for (const QPoint& p : {QPoint(0, 0), QPoint(3, 3), QPoint(shot.width() - 4, shot.height() - 4)}) {
    const QColor px = shot.pixelColor(p);
    EXPECT_EQ(px.alpha(), 255);
    EXPECT_GT(px.lightness(), 100) << p.x() << "," << p.y();  // the light theme: no black box
  }
  // Escape still closes it.
  QSignalSpy done(&card, &QuickAddWindow::finished);
  QTest::keyClick(card.field(), Qt::Key_Escape);
  EXPECT_EQ(done.size(), 1);
  EXPECT_TRUE(shot.save(screensDir() + QStringLiteral("/quick_add_plain_light.png")));
}

TEST_F(QuickAddTest, RequestsForwardedToTheRunningInstanceActThere) {
  await(registry->timerProvider().restored());
  const QString channel = dir.path() + QStringLiteral("/channel");
  auto server = InstanceServer::tryBecomePrimary(channel);
  ASSERT_TRUE(server && server->listening());
  serveDesktopWidget(*server, *registry);
  server->open();

  auto openCards = [] {
    QList<QuickAddWindow*> cards;
    for (auto* w : QApplication::topLevelWidgets())
      if (auto* q = qobject_cast<QuickAddWindow*>(w); q && q->isVisible()) cards << q;
    return cards;
  };
  EXPECT_EQ(await(forwardToPrimary(channel, InstanceMessage{InstanceMessageKind::QuickAdd, {}})),
            ForwardResult::Delivered);
  ASSERT_TRUE(waitUntil([&] { return openCards().size() == 1; }));
  QPointer<QuickAddWindow> opened = openCards().first();
  opened->field()->setText("from the shortcut");
  // Another request raises the same card, with what is typed in it.
  EXPECT_EQ(await(forwardToPrimary(channel, InstanceMessage{InstanceMessageKind::QuickAdd, {}})),
            ForwardResult::Delivered);
  test::drainEvents();
  EXPECT_EQ(openCards(), QList<QuickAddWindow*>{opened.data()});
  EXPECT_EQ(opened->field()->text(), "from the shortcut");
  await(opened->save());
  ASSERT_TRUE(waitUntil([&] { return opened.isNull(); }));  // closed and deleted
  EXPECT_EQ(active().size(), 1);

  // A widget action runs on the live engine, not on the stored keys behind its back.
  EXPECT_EQ(await(forwardToPrimary(channel, InstanceMessage{InstanceMessageKind::WidgetAction,
                                                            QStringLiteral("quillmere://toggle_timer")})),
            ForwardResult::Delivered);
  ASSERT_TRUE(waitUntil([&] { return registry->timerProvider().state().status == TimerStatus::running; }));
  ASSERT_TRUE(waitUntil([&] { return readHomeWidgetStore(dir.path())["timer_status"].toString() == "running"; }));
}

TEST_F(QuickAddTest, Screenshots) {
  for (const char* lang : {"en", "zh"}) {
    for (const char* mode : {"light", "dark"}) {
      setLanguage(lang);
      theme.setMode(QString::fromLatin1(mode), false);
      test::drainEvents();
      QuickAddWindow card(*registry);
      card.present();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
      QTest::keyClicks(card.field(), "#shop oat milk");
      test::drainEvents();
      EXPECT_TRUE(card.grab().save(
          screensDir() +
          QStringLiteral("/quick_add_%1_%2.png").arg(QString::fromLatin1(lang), QString::fromLatin1(mode))));
      card.close();
    }
  }
}

}  // namespace
}  // namespace qm
