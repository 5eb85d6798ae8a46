#include "features/tasks/quick_add_window.h"

#include "base/async.h"
#include "base/log.h"
#include "features/timer/timer_entries.h"
#include "features/widget/home_widget_pusher.h"
#include "features/widget/widget_actions.h"
#include "core/registry.h"
#include "core/services/desktop/compositing.h"
#include "core/store_error_text.h"
#include "core/services/desktop/single_instance.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "core/widgets/mounted.h"
#include "data/models/app_settings.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/tag_autocomplete_field.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHash>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace qm {

namespace {
constexpr QSize kWindowSize(440, 240);
// The plain look's outline around the card.
constexpr int kPlainBorder = 1;

// The table of the saved language; when the store cannot be read, the desktop's language.
std::shared_ptr<const AppLocalizations> quickAddStrings(Registry& registry) {
  try {
    return registry.stringsProvider();
  } catch (const std::exception&) {
    const bool chinese = QLocale::system().language() == QLocale::Chinese;
    return appStringsFor(chinese ? QStringLiteral("zh") : QStringLiteral("en"));
  }
}

}  // namespace

QuickAddWindow::QuickAddWindow(Registry& registry, QWidget* parent)
    : QuickAddWindow(registry, desktopComposites() ? Look::dimmed : Look::plain, parent) {}

QuickAddWindow::QuickAddWindow(Registry& registry, Look look, QWidget* parent)
    : QWidget(parent), registry_(registry), look_(look), strings_(quickAddStrings(registry)) {
  setObjectName(QStringLiteral("quickAddWindow"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  if (look_ == Look::dimmed) setAttribute(Qt::WA_TranslucentBackground);
  const auto& strings = strings_;
  setWindowTitle(strings->widgetQuickAddHint());
  resize(kWindowSize);

  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("quickAddCard"));
  card_->setProperty("card", true);
  card_->setProperty("surface", true);
  auto* layout = new QVBoxLayout(card_);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  Registry* reg = &registry_;
  field_ = new TagAutocompleteField(
      [reg] {
        try {
          return reg->knownTagsProvider();
        } catch (const std::exception&) {
          return QStringList{};  // a store that cannot be read offers no tags
        }
      },
      card_);
  field_->setObjectName(QStringLiteral("quickAddField"));
  field_->setPlaceholderText(strings->widgetQuickAddHint());
  field_->setAccessibleName(strings->widgetQuickAddHint());
  connect(field_, &TagAutocompleteField::submitted, this, [this] {
    if (!saving_) detach(save(), QStringLiteral("quick add"));
  });
  layout->addWidget(field_);
  error_ = new QLabel(card_);
  error_->setObjectName(QStringLiteral("quickAddError"));
  error_->setWordWrap(true);
  error_->setProperty("role", QStringLiteral("error"));  // the theme's error colour, in both themes
  error_->hide();
  layout->addWidget(error_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  cancel_ = new QPushButton(strings->quickAddCancel(), card_);
  cancel_->setObjectName(QStringLiteral("quickAddCancel"));
  cancel_->setProperty("variant", QStringLiteral("text"));
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
  plant_ = new QPushButton(strings->widgetQuickAddSave(), card_);
  plant_->setObjectName(QStringLiteral("quickAddSave"));
  plant_->setProperty("variant", QStringLiteral("filled"));
  connect(plant_, &QPushButton::clicked, this, [this] { detach(save(), QStringLiteral("quick add")); });
  buttons->addWidget(cancel_);
  buttons->addWidget(plant_);
  layout->addLayout(buttons);
  const int width = std::min(360, kWindowSize.width() - 48);
  card_->setFixedWidth(width);
  if (look_ == Look::plain) {
    // The window is the card: square corners, an outline, nothing around it.
    card_->setProperty("card", false);
    setAccessibleName(strings->widgetQuickAddHint());
  }
  // The card follows its contents (the error line comes and goes) and stays centred.
  card_->installEventFilter(this);
  placeCard();
  setFocusProxy(field_);
}

void QuickAddWindow::placeCard() {
  card_->adjustSize();
  if (look_ == Look::plain) {
    card_->move(kPlainBorder, kPlainBorder);
    resize(card_->size() + QSize(2 * kPlainBorder, 2 * kPlainBorder));
    return;
  }
  card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

bool QuickAddWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_ && event->type() == QEvent::LayoutRequest) placeCard();
  return QWidget::eventFilter(watched, event);
}

void QuickAddWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

void QuickAddWindow::present() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    QRect r(QPoint(0, 0), size());
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
  show();
  raise();
  activateWindow();
  field_->setFocus();
}

void QuickAddWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (look_ == Look::plain) {
    p.fillRect(rect(), palette().color(QPalette::Mid));  // the outline; the card covers the rest
  } else {
    p.fillRect(rect(), QColor(0, 0, 0, 138));  // 54 % black over this window only
  }
  if (!painted_) {
    painted_ = true;
    // After the children have painted and the frame has gone to the screen.
    QTimer::singleShot(0, this, [this] { Q_EMIT firstFrameShown(); });
  }
}

void QuickAddWindow::mousePressEvent(QMouseEvent* event) {
  // The backdrop closes; the card's empty area does nothing (it never reaches here).
  if (!card_->geometry().contains(event->position().toPoint()) && !saving_) close();
}

void QuickAddWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !saving_) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void QuickAddWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  Q_EMIT finished();
}

void QuickAddWindow::setSaving(bool saving) {
  saving_ = saving;
  cancel_->setEnabled(!saving);
  plant_->setEnabled(!saving);
}

void QuickAddWindow::showError(const QString& text) {
  error_->setText(text);
  error_->show();
  field_->setFocus();
}

QCoro::Task<> QuickAddWindow::save() {
  if (saving_) co_return;
  const QString title = field_->text().trimmed();
  if (title.isEmpty()) {
    close();
    co_return;
  }
  setSaving(true);
  error_->hide();
  auto alive = mounted(this);
  QString failure;
  try {
    auto create = registry_.taskRepoProvider().create(title);
    co_await std::move(create);
  } catch (const std::exception& e) {
    failure = storeErrorText(e, *strings_);
  }
  if (!alive) co_return;
  if (!failure.isEmpty()) {
    setSaving(false);
    showError(failure);
    co_return;
  }
  // The task exists now: whatever the refresh does, the card closes, so Enter cannot plant it twice.
  try {
    // From the store, not the registry: right after start its list may still be loading and the
    // engine may not have restored yet, which would show no tasks and an idle timer.
    auto push = pushHomeWidgetFromStore(registry_);
    co_await std::move(push);
  } catch (const std::exception& e) {
    log::debug(QStringLiteral("Quick add: widget data not refreshed: ") + QString::fromUtf8(e.what()));
  }
  if (!alive) co_return;
  setSaving(false);
  close();
}

QuickAddWindow* showQuickAdd(Registry& registry) {
  // One card per store: another request brings the open one (and what is typed in it) back to the
  // front instead of stacking a second card.
  static QHash<Registry*, QPointer<QuickAddWindow>> cards;
  QPointer<QuickAddWindow>& card = cards[&registry];
  if (card && card->isVisible()) {
    card->present();
    return card;
  }
  card = new QuickAddWindow(registry);
  card->setAttribute(Qt::WA_DeleteOnClose);
  // Forget the registry once its card is gone (a newer card of the same registry stays listed).
  QObject::connect(card, &QObject::destroyed, qApp, [reg = &registry] {
    if (const auto it = cards.find(reg); it != cards.end() && it->isNull()) cards.erase(it);
  });
  card->present();
  return card;
}

namespace {

QCoro::Task<bool> performForwardedAction(Registry* registry, QString uri) {
  QString error;
  auto op = performWidgetAction(*registry, uri, &error);
  const bool done = co_await std::move(op);
  if (!done) log::debug(QStringLiteral("Widget action refused: ") + error);
  co_return done;
}

}  // namespace

void serveDesktopWidget(InstanceServer& server, Registry& registry) {
  new HomeWidgetPusher(registry, &server);
  QObject::connect(&server, &InstanceServer::quickAddRequested, &server, [&registry] { showQuickAdd(registry); });
  server.setWidgetActionHandler([registry = &registry](QString uri) { return performForwardedAction(registry, uri); });
}

QCoro::Task<QuickAddWindow*> openStandaloneQuickAdd(Registry* registry, ThemeController* theme) {
  QString mode = QStringLiteral("system");
  std::exception_ptr storeProblem;
  try {
    auto loaded = registry->settingsProvider().loaded();
    co_await std::move(loaded);
    mode = themeModeName(registry->settingsProvider().currentOrDefaults().themeMode);
  } catch (const std::exception& e) {
    storeProblem = std::current_exception();
    log::debug(QStringLiteral("Quick add without the saved settings: ") + QString::fromUtf8(e.what()));
  }
  theme->setMode(mode, false);
  auto* window = showQuickAdd(*registry);
  if (storeProblem) window->showError(storeErrorText(storeProblem, window->strings()));
  co_return window;
}

namespace {

// The card in the saved look and language. A store that cannot be read still shows the card (in the
// desktop's language), which says at once why planting would fail; the text typed stays if it does.
QCoro::Task<> openQuickAdd(Registry* registry, ThemeController* theme, QApplication* app, InstanceServer* card) {
  QuickAddWindow* window = nullptr;
  try {
    auto open = openStandaloneQuickAdd(registry, theme);
    window = co_await std::move(open);
  } catch (const std::exception& e) {
    // Without a card nothing would ever end the process. Queued: this may run before the loop starts.
    QTextStream(stderr) << "quillmere: the quick-add card could not open: " << e.what() << "\n";
    QMetaObject::invokeMethod(
        app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    co_return;
  }
  QObject::connect(window, &QuickAddWindow::finished, app, &QApplication::quit, Qt::QueuedConnection);
  // Later requests raise this card; anything else sent to the card channel is refused.
  QObject::connect(card, &InstanceServer::quickAddRequested, window, [registry] { showQuickAdd(*registry); });
  card->open();
  // The cold-start benchmark (bench/bench_window.cpp): QUILLMERE_PROBE=first-frame prints
  // "first-frame" once the card has been drawn and closes it without saving.
  if (qgetenv("QUILLMERE_PROBE") == "first-frame") {
    QObject::connect(window, &QuickAddWindow::firstFrameShown, window, [window] {
      QTextStream(stdout) << "first-frame" << Qt::endl;
      window->close();
    });
  }
}

}  // namespace

int runQuickAdd(QApplication& app, QString dataDir, InstanceServer& card) {
  RegistryConfig config;
  config.dataDir = dataDir;
  Registry registry(config);
  installTimerEntries(registry);
  // Asking for the settings starts reading them on the store's thread, while this one builds the
  // theme (the desktop's colour scheme comes over the session bus). The event loop, not a polling
  // wait, carries on once they are in.
  try {
    registry.settingsProvider();
  } catch (const std::exception&) {
    // Reported when the card asks again.
  }
  ThemeController theme;
  detach(openQuickAdd(&registry, &theme, &app, &card), QStringLiteral("Quick add: "));
  return app.exec();
}

}  // namespace qm
