/*
 * Shows the leaderboard page: a header with a counting note, the data's age and a refresh button,
 * a strip of five window tabs, and a stacked body with loading, failure, empty and content pages.
 * The view keeps no data of its own: render() reads the shared notifier's state whenever it
 * changes, the locale or palette changes, or another tab is picked, and chooses the page from it.
 * Showing the view calls ensure() and starts a 30 s timer that only redraws the header's age. The
 * refresh button, the Refresh shortcut and Retry all go through invalidateLeaderboardCache.
 */
#include "features/history/leaderboard_view.h"

#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "data/sync/auth_service.h"
#include "features/history/leaderboard_provider.h"
#include "features/history/leaderboard_widgets.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_extras.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::history {
namespace {

// In pixels; the page centres the column with a stretch on each side.
constexpr int kMaxContentWidth = 680;

// The refresh button: a circular arrow, or a turning arc while a fetch runs (then disabled).
class RefreshButton final : public QToolButton {
 public:
  RefreshButton(ThemeController& theme, QWidget* parent) : QToolButton(parent), theme_(theme) {
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // 40 ms ticks of 18° make one turn in 20 ticks, i.e. 0.8 s.
    spin_.setInterval(40);
    connect(&spin_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 18) % 360;
      update();
    });
  }
  void setBusy(bool busy) {
    busy_ = busy;
    // Disabled while busy, so a click cannot start a new fetch that would supersede the running
    // one.
    setEnabled(!busy);
    busy ? spin_.start() : spin_.stop();
    update();
  }
  bool busy() const { return busy_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& t = theme_.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The hover disc shows only when idle; focus draws it stronger (alpha 40) than hover alone
    // (24).
    if (!busy_ && (underMouse() || hasFocus())) {
      QColor hover = t.primary;
      hover.setAlpha(hasFocus() ? 40 : 24);
      p.setPen(Qt::NoPen);
      p.setBrush(hover);
      p.drawEllipse(box);
    }
    // The 36 px button gives a 32 px box and a 14 px ring.
    const QRectF ring = box.adjusted(9, 9, -9, -9);
    QPen pen(busy_ ? t.hint : t.primary, 2.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (busy_) {
      // Angles are in 1/16 of a degree; a growing angle_ with a negative start turns the 270° arc
      // clockwise.
      p.drawArc(ring, -angle_ * 16, 270 * 16);
      return;
    }
    // The arc runs counter-clockwise from 60° to 340°, leaving an 80° gap on the right.
    p.drawArc(ring, 60 * 16, 280 * 16);
    // The arrow head at the arc's open end (top right).
    const QPointF tip(ring.center().x() + ring.width() / 2 * 0.5, ring.top() + ring.height() * 0.067);
    QPainterPath head;
    head.moveTo(tip + QPointF(-4.5, -3));
    head.lineTo(tip + QPointF(1.5, 0.5));
    head.lineTo(tip + QPointF(-3, 5));
    p.drawPath(head);
  }
  void enterEvent(QEnterEvent* e) override {
    QToolButton::enterEvent(e);
    // Repaints because the hover disc depends on underMouse().
    update();
  }
  void leaveEvent(QEvent* e) override {
    QToolButton::leaveEvent(e);
    update();
  }

 private:
  ThemeController& theme_;
  QTimer spin_;
  int angle_ = 0;
  bool busy_ = false;
};

// A LeaderboardUnavailable gives its bare reason code rather than its message; other standard
// exceptions give what(); a null pointer or any other thrown type gives an empty string.
QString errorText(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const LeaderboardUnavailable& u) {
    return u.reason();
  } catch (const std::exception& x) {
    return QString::fromStdString(x.what());
  } catch (...) {
  }
  return {};
}

}  // namespace

LeaderboardView::LeaderboardView(Registry& registry, ThemeController& theme, QWidget* parent)
    : QWidget(parent), registry_(registry), theme_(theme), notifier_(leaderboardProvider(registry)) {
  setObjectName(QStringLiteral("leaderboardView"));
  buildUi();
  connect(&notifier_, &LeaderboardNotifier::changed, this, &LeaderboardView::render);
  // Fixed labels are retranslated first, then render() redoes the texts that come from data.
  connect(&registry_, &Registry::localeChanged, this, [this] {
    retranslate();
    render();
  });
  ageTimer_ = new QTimer(this);
  // Started on show and stopped on hide, so the age only ticks while visible.
  ageTimer_->setInterval(30 * 1000);
  connect(ageTimer_, &QTimer::timeout, this, &LeaderboardView::renderHeader);
  retranslate();
  render();
}

LeaderboardView::~LeaderboardView() = default;

std::shared_ptr<const AppLocalizations> LeaderboardView::strings() const {
  return registry_.stringsProvider();
}

QString LeaderboardView::window() const {
  // Maps the tab index to its window key; an index outside leaderboardWindows() gives an empty
  // string.
  return leaderboardWindows().value(window_);
}

void LeaderboardView::setWindow(int index) {
  if (index < 0 || index >= tabButtons_.size()) return;
  // The tab is checked even when the index is unchanged, so the arrow-key path in eventFilter also
  // moves the checked chip; only a real change renders again.
  tabButtons_[index]->setChecked(true);
  if (index == window_) return;
  window_ = index;
  render();
}

void LeaderboardView::buildUi() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(16, 8, 10, 0);
  subtitle_ = new QLabel(this);
  subtitle_->setObjectName(QStringLiteral("leaderboardSubtitle"));
  subtitle_->setWordWrap(true);
  setTextStyle(subtitle_, TextStyle::BodySmall);
  header->addWidget(subtitle_, 1);
  auto* refresh = new RefreshButton(theme_, this);
  refresh->setObjectName(QStringLiteral("leaderboardRefresh"));
  refresh_ = refresh;
  connect(refresh_, &QToolButton::clicked, this, [this] { invalidateLeaderboardCache(registry_); });
  header->addWidget(refresh_);
  outer->addLayout(header);
  auto* shortcut = new QShortcut(QKeySequence::Refresh, this);
  // Fires only while focus is inside this view.
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] {
    // The shortcut is not disabled during a fetch the way the button is, so it checks for a fetch
    // itself.
    if (!notifier_.isFetching()) invalidateLeaderboardCache(registry_);
  });

  // The window tabs: a strip that scrolls sideways when narrow.
  auto* strip = new QScrollArea(this);
  strip->setObjectName(QStringLiteral("leaderboardWindowStrip"));
  strip->setFrameShape(QFrame::NoFrame);
  strip->setWidgetResizable(true);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->viewport()->setAutoFillBackground(false);
  auto* row = new QWidget(strip);
  row->setAutoFillBackground(false);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(16, 6, 16, 6);
  rowLayout->setSpacing(6);
  tabs_ = new QButtonGroup(this);
  tabs_->setExclusive(true);
  static const char* const names[] = {"leaderboardTabDay", "leaderboardTabWeek", "leaderboardTabMonth",
                                      "leaderboardTabYear", "leaderboardTabAll"};
  // Stretches on both sides centre the tabs when the strip is wider than they need.
  rowLayout->addStretch(1);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(row);
    b->setObjectName(QString::fromLatin1(names[i]));
    b->setProperty("variant", QStringLiteral("chip"));
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The filter handles Left and Right on each tab.
    b->installEventFilter(this);
    tabs_->addButton(b, i);
    tabButtons_.append(b);
    rowLayout->addWidget(b);
    // Keeps the newly checked tab in view, with a margin equal to the row's side margins.
    connect(b, &QPushButton::toggled, strip, [strip, b](bool on) {
      if (on) strip->ensureWidgetVisible(b, 16, 0);
    });
  }
  rowLayout->addStretch(1);
  tabButtons_[0]->setChecked(true);
  // Each button's id is its index, which setWindow takes.
  connect(tabs_, &QButtonGroup::idClicked, this, &LeaderboardView::setWindow);
  strip->setWidget(row);
  // The height is fixed from the row's hint so the strip never grows vertically.
  strip->setFixedHeight(row->sizeHint().height());
  outer->addWidget(strip);

  body_ = new QStackedWidget(this);
  outer->addWidget(body_, 1);

  // The loading page must stay the first one added: render() selects it by index 0.
  auto* loading = new QWidget(body_);
  auto* loadingLayout = new QVBoxLayout(loading);
  spinner_ = new QProgressBar(loading);
  spinner_->setObjectName(QStringLiteral("leaderboardLoading"));
  // A 0 to 0 range makes the bar an indeterminate busy indicator.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(140, 4);
  loadingLayout->addStretch(1);
  loadingLayout->addWidget(spinner_, 0, Qt::AlignHCenter);
  loadingLayout->addStretch(2);
  body_->addWidget(loading);

  failure_ = new QWidget(body_);
  auto* failureLayout = new QVBoxLayout(failure_);
  failureLayout->setContentsMargins(24, 0, 24, 0);
  failureTitle_ = new QLabel(failure_);
  failureTitle_->setObjectName(QStringLiteral("leaderboardFailureTitle"));
  failureTitle_->setAlignment(Qt::AlignCenter);
  setTextStyle(failureTitle_, TextStyle::TitleSmall);
  errorText_ = new QLabel(failure_);
  errorText_->setObjectName(QStringLiteral("leaderboardError"));
  errorText_->setAlignment(Qt::AlignCenter);
  errorText_->setWordWrap(true);
  // The error stays selectable and focusable so it can be copied or read by keyboard.
  errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  errorText_->setFocusPolicy(Qt::StrongFocus);
  setTextStyle(errorText_, TextStyle::BodySmall);
  retry_ = new QPushButton(failure_);
  retry_->setObjectName(QStringLiteral("leaderboardRetry"));
  retry_->setProperty("variant", QStringLiteral("tonal"));
  retry_->setCursor(Qt::PointingHandCursor);
  connect(retry_, &QPushButton::clicked, this, [this] { invalidateLeaderboardCache(registry_); });
  failureLayout->addStretch(1);
  failureLayout->addWidget(failureTitle_);
  failureLayout->addSpacing(6);
  failureLayout->addWidget(errorText_);
  failureLayout->addSpacing(12);
  failureLayout->addWidget(retry_, 0, Qt::AlignHCenter);
  failureLayout->addStretch(2);
  body_->addWidget(failure_);

  empty_ = new QLabel(body_);
  empty_->setObjectName(QStringLiteral("leaderboardEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(24, 0, 24, 0);
  setTextStyle(empty_, TextStyle::BodyMedium);
  body_->addWidget(empty_);

  scroll_ = new QScrollArea(body_);
  scroll_->setObjectName(QStringLiteral("leaderboardScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::StrongFocus);
  auto* page = new QWidget(scroll_);
  page->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(12, 4, 12, 24);
  auto* column = new QWidget(page);
  column->setMaximumWidth(kMaxContentWidth);
  centre->addStretch(1);
  // Weights of 100 against 1 give the column nearly all the width until it reaches
  // kMaxContentWidth; past that the stretches share the rest.
  centre->addWidget(column, 100);
  centre->addStretch(1);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  list_ = new LeaderboardList(theme_, column);
  col->addWidget(list_);
  chartTitle_ = new QLabel(column);
  chartTitle_->setObjectName(QStringLiteral("leaderboardChartTitle"));
  chartTitle_->setWordWrap(true);
  chartTitle_->setContentsMargins(4, 12, 4, 0);
  setTextStyle(chartTitle_, TextStyle::TitleSmall);
  col->addWidget(chartTitle_);
  chart_ = new DistributionChart(theme_, column);
  col->addWidget(chart_);
  rankLine_ = new QLabel(column);
  rankLine_->setObjectName(QStringLiteral("leaderboardRankLine"));
  rankLine_->setAlignment(Qt::AlignCenter);
  rankLine_->setWordWrap(true);
  setTextStyle(rankLine_, TextStyle::LabelLarge);
  col->addWidget(rankLine_);
  col->addSpacing(8);
  countries_ = new CountryCard(theme_, column);
  col->addWidget(countries_);
  col->addStretch(1);
  scroll_->setWidget(page);
  body_->addWidget(scroll_);
  // render() sets the rank line's colour from the theme, so a palette change has to render again.
  connect(&theme_, &ThemeController::paletteChanged, this, &LeaderboardView::render);
}

void LeaderboardView::retranslate() {
  const auto s = strings();
  // Only two accessible names are written here per language; any locale other than zh gets English
  // ones.
  const bool zh = s->localeName() == QLatin1String("zh");
  for (int i = 0; i < tabButtons_.size(); ++i) {
    const QString label = leaderboardWindowLabel(*s, leaderboardWindows()[i]);
    tabButtons_[i]->setText(label);
    tabButtons_[i]->setAccessibleName(label);
  }
  refresh_->setToolTip(s->leaderboardRefreshHint());
  refresh_->setAccessibleName(zh ? QStringLiteral("刷新排行榜") : QStringLiteral("Refresh leaderboard"));
  refresh_->setAccessibleDescription(s->leaderboardRefreshHint());
  failureTitle_->setText(s->leaderboardLoadFailed());
  retry_->setText(s->leaderboardRetry());
  retry_->setAccessibleName(s->leaderboardRetry());
  empty_->setText(s->leaderboardEmpty());
  empty_->setAccessibleName(s->leaderboardEmpty());
  spinner_->setAccessibleName(zh ? QStringLiteral("加载中") : QStringLiteral("Loading"));
  errorText_->setAccessibleName(s->leaderboardLoadFailed());
  scroll_->setAccessibleName(s->leaderboardTabTitle());
  setAccessibleName(s->leaderboardTabTitle());
}

void LeaderboardView::renderHeader() {
  const auto s = strings();
  const auto& data = notifier_.state().dataOrPrevious();
  QString text = s->leaderboardCountingNote();
  if (data && !notifier_.state().hasError()) {
    // Whole minutes, floored at 0 for a timestamp in the future; e.g. 150 s reads as 2 minutes.
    const qint64 minutes = std::max<qint64>(0, data->fetchedAt.secsTo(registry_.clock().now()) / 60);
    text += QStringLiteral(" · ") + AppLocalizationsExtras(*s).leaderboardUpdatedAgo(int(minutes));
  }
  subtitle_->setText(text);
  subtitle_->setAccessibleName(text);
  // The cast holds because buildUi() creates refresh_ as a RefreshButton.
  static_cast<RefreshButton*>(refresh_)->setBusy(notifier_.isFetching());
}

void LeaderboardView::render() {
  renderHeader();
  const auto s = strings();
  const auto& st = notifier_.state();
  // A failure shows itself, never an older board; a refresh of the same user's board keeps it.
  if (st.hasError()) {
    state_ = PageState::Failure;
    // Shows the bare reason or exception text, selectable for copying.
    errorText_->setText(errorText(st.errorPtr()));
    body_->setCurrentWidget(failure_);
    return;
  }
  const auto& data = st.dataOrPrevious();
  // Neither error nor data: the loading page.
  if (!data) {
    state_ = PageState::Loading;
    body_->setCurrentIndex(0);
    return;
  }
  const QString w = window();
  // Emptiness is judged per window, so one tab can be empty while another has content.
  if (data->isEmpty(w)) {
    state_ = PageState::Empty;
    body_->setCurrentWidget(empty_);
    return;
  }
  state_ = PageState::Content;
  // Signed out, the list receives an empty id.
  const QString me = registry_.authServiceProvider().currentUserId().value_or(QString());
  list_->setRows(data->rows.value(w), w, me, s);
  // The list hides when the window has no rows, while the chart and countries may still show.
  list_->setVisible(!data->rows.value(w).isEmpty());
  const auto points = data->distribution.value(w);
  const LeaderboardMeta meta = data->meta.value(w);
  chartTitle_->setText(distributionTitle(*s, w));
  chartTitle_->setVisible(!points.isEmpty());
  chart_->setPoints(points, meta.myPomodoros, s);
  chart_->setVisible(!points.isEmpty());
  const auto line = leaderboardRankLine(*s, meta);
  rankLine_->setText(line.value_or(QString()));
  rankLine_->setAccessibleName(line.value_or(QString()));
  // The rank line needs both the chart and a line from leaderboardRankLine.
  rankLine_->setVisible(!points.isEmpty() && line.has_value());
  QPalette pal = rankLine_->palette();
  pal.setColor(QPalette::WindowText, theme_.theme().primary);
  rankLine_->setPalette(pal);
  const auto countries = data->countries.value(w);
  countries_->setCountries(countries, s);
  countries_->setVisible(!countries.isEmpty());
  body_->setCurrentWidget(scroll_);
}

void LeaderboardView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  ageTimer_->start();
  // ensure() emits changed only when the shown state differs, so render() runs here anyway to
  // bring the age and page up to date.
  notifier_.ensure();
  render();
}

void LeaderboardView::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Only the age timer stops; a running fetch goes on.
  ageTimer_->stop();
}

bool LeaderboardView::eventFilter(QObject* watched, QEvent* e) {
  // Left and right move between the window tabs.
  if (e->type() == QEvent::KeyPress) {
    const int i = tabButtons_.indexOf(qobject_cast<QPushButton*>(watched));
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (i >= 0 && (key == Qt::Key_Left || key == Qt::Key_Right)) {
      // Clamped, not wrapped: Left on the first tab stays there.
      const int next = std::clamp(i + (key == Qt::Key_Left ? -1 : 1), 0, int(tabButtons_.size()) - 1);
      tabButtons_[next]->setFocus(Qt::TabFocusReason);
      setWindow(next);
      // Consuming the key keeps the button's own arrow handling from moving focus a second time.
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace qm::history
