/*
 * The history page. A top switch chooses between the user's own records (the warehouse) and a
 * leaderboard that exists only while signed in. Under the warehouse sit the range-mode chips, a
 * custom-range bar and a stacked body with loading/error, grain picker, charts and empty pages.
 * reload starts a HistoryLoader load for the mode's window and records the Request. onLoaded
 * accepts only the result of that request, derives buckets, tag slices and ranking, and showBody
 * picks a page and fills it for the mode. Store and auth changes trigger a debounced reload, which
 * waits for the next show while the page is hidden. The detail buttons gather a period's items and
 * open the detail sheet, whose operations write through the repositories and reload.
 */
#include "features/history/history_screen.h"

#include "base/async.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/widgets/mounted.h"
#include "data/local/app_database.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "features/history/custom_range.h"
#include "features/history/history_detail_sheet.h"
#include "features/history/history_widgets.h"
#include "features/history/leaderboard_view.h"
#include "features/history/line_chart_view.h"
#include "features/history/logic/history_loader.h"
#include "features/tasks/task_icons.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_extras.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::history {
namespace {

// The widest the content column and the range bar grow to, in pixels.
constexpr int kMaxContentWidth = 680;
// Debounce window in milliseconds: writes closer together than this lead to a single reload.
constexpr int kRefreshDelayMs = 120;

QLabel* sectionTitle(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  setTextStyle(l, TextStyle::TitleSmall);
  l->setWordWrap(true);
  return l;
}

}  // namespace

HistoryScreen::HistoryScreen(Registry& registry, ThemeController& theme, QWidget* parent)
    : QWidget(parent), registry_(registry), theme_(theme) {
  setObjectName(QStringLiteral("historyPage"));
  // The loader and its signals are set up before buildUi and the first reload, so the first result
  // already finds its slots.
  loader_ = new HistoryLoader(registry.pomodoroRepoProvider(), registry.sessionAttributionRepoProvider(),
                              registry.taskRepoProvider(), this);
  connect(loader_, &HistoryLoader::loaded, this, &HistoryScreen::onLoaded);
  connect(loader_, &HistoryLoader::failed, this, &HistoryScreen::onFailed);
  // The function pickCustomRange awaits to ask for a custom range.
  picker_ = pickCustomRangeDialog;
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setSingleShot(true);
  refreshTimer_->setInterval(kRefreshDelayMs);
  // Single-shot, so each restart of the timer pushes the reload later until writes stop for the
  // interval.
  connect(refreshTimer_, &QTimer::timeout, this, &HistoryScreen::reload);
  buildUi();
  // Writes by this process through the store (the timer's attribution, the task list, the sync) and
  // a change of the signed-in user.
  connect(&registry_.dbProvider(), &AppDatabase::tablesChanged, this, &HistoryScreen::onTablesChanged);
  registry_.authStateProvider().listen(this, [this] { scheduleRefresh(); });
  connect(&registry_.authServiceProvider(), &AuthService::changed, this, &HistoryScreen::onAuthChanged);
  // Called once here to match the current sign-in state; it needs topTabs_, so it comes after
  // buildUi.
  onAuthChanged();
  // The filled texts come from the strings, so a locale change must also refill the body, not only
  // relabel it.
  connect(&registry_, &Registry::localeChanged, this, [this] {
    retranslate();
    showBody();
  });
  retranslate();
  // This is the first load; showEvent skips the first show because everShown_ is still false.
  reload();
}

HistoryScreen::~HistoryScreen() = default;

std::shared_ptr<const AppLocalizations> HistoryScreen::strings() const {
  return registry_.stringsProvider();
}

QWidget* HistoryScreen::buildTopTabs() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("historyTopTabs"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 10, 16, 0);
  row->setSpacing(6);
  auto* group = new QButtonGroup(bar);
  group->setExclusive(true);
  // Makes one checkable chip in the exclusive group that switches to its top tab when clicked.
  auto pill = [&](const char* name, TopTab tab) {
    auto* b = new QPushButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("variant", QStringLiteral("chip"));
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    group->addButton(b);
    connect(b, &QPushButton::clicked, this, [this, tab] { setTopTab(tab); });
    return b;
  };
  warehouseTab_ = pill("historyTopWarehouse", TopTab::Warehouse);
  leaderboardTab_ = pill("historyTopLeaderboard", TopTab::Leaderboard);
  warehouseTab_->setChecked(true);
  row->addStretch(1);
  row->addWidget(warehouseTab_);
  row->addWidget(leaderboardTab_);
  row->addStretch(1);
  return bar;
}

void HistoryScreen::setTopTab(TopTab tab) {
  // The leaderboard needs a signed-in user; without one the request falls back to the warehouse.
  if (tab == TopTab::Leaderboard && !registry_.authServiceProvider().currentUserId()) tab = TopTab::Warehouse;
  (tab == TopTab::Warehouse ? warehouseTab_ : leaderboardTab_)->setChecked(true);
  // Nothing to do when the tab is already current, unless it is the leaderboard and its view has
  // been dropped.
  if (tab == topTab_ && (tab == TopTab::Warehouse || leaderboard_)) return;
  topTab_ = tab;
  if (tab == TopTab::Leaderboard) {
    // A new LeaderboardView is built each time the tab is entered and deleted on leaving.
    leaderboard_ = new LeaderboardView(registry_, theme_, topStack_);
    topStack_->addWidget(leaderboard_);
    topStack_->setCurrentWidget(leaderboard_);
    return;
  }
  topStack_->setCurrentWidget(warehouse_);
  // Built anew next time: its window tabs start again at Today.
  if (leaderboard_) leaderboard_->deleteLater();
  leaderboard_ = nullptr;
}

void HistoryScreen::onAuthChanged() {
  const bool signedIn = registry_.authServiceProvider().currentUserId().has_value();
  topTabs_->setVisible(signedIn);
  // Signing out hides the switch and forces the warehouse, dropping any leaderboard.
  if (!signedIn) setTopTab(TopTab::Warehouse);
}

void HistoryScreen::buildUi() {
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  topTabs_ = buildTopTabs();
  top->addWidget(topTabs_);
  topStack_ = new QStackedWidget(this);
  topStack_->setObjectName(QStringLiteral("historyTopStack"));
  top->addWidget(topStack_, 1);
  warehouse_ = new QWidget(topStack_);
  warehouse_->setObjectName(QStringLiteral("historyWarehouse"));
  topStack_->addWidget(warehouse_);
  auto* outer = new QVBoxLayout(warehouse_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The mode tabs: centred when they fit, else a strip that scrolls sideways (wheel, drag) and keeps
  // the chosen tab in view.
  modeStrip_ = new ChipStrip(this);
  modeStrip_->setObjectName(QStringLiteral("historyModeStrip"));
  auto* modeRow = new QWidget(modeStrip_);
  modeRow->setObjectName(QStringLiteral("historyModes"));
  auto* modeLayout = new QHBoxLayout(modeRow);
  modeLayout->setContentsMargins(16, 12, 16, 6);
  modeLayout->setSpacing(6);
  modeGroup_ = new QButtonGroup(this);
  modeGroup_->setExclusive(true);
  // The order must match RangeMode: button i gets id i, and that id is cast back to RangeMode when
  // clicked.
  static const char* const names[] = {"historyModeDay", "historyModeWeek", "historyModeMonth",
                                      "historyModeYear", "historyModeAll", "historyModeCustom"};
  modeLayout->addStretch(1);
  for (int i = 0; i < kRangeModeCount; ++i) {
    auto* b = new QPushButton(modeRow);
    b->setObjectName(QString::fromLatin1(names[i]));
    b->setProperty("variant", QStringLiteral("chip"));
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    // A chip keeps its whole label; the strip scrolls instead.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    modeGroup_->addButton(b, i);
    modeButtons_.append(b);
    modeLayout->addWidget(b);
    // Tracked so the strip can scroll a chip into view through reveal.
    modeStrip_->track(b);
  }
  modeLayout->addStretch(1);
  modeButtons_[0]->setChecked(true);
  connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int id) { setMode(RangeMode(id)); });
  modeStrip_->setRow(modeRow);
  outer->addWidget(modeStrip_);

  rangeBar_ = new CustomRangeBar(theme_, this);
  connect(rangeBar_, &CustomRangeBar::pickAgain, this, [this] {
    // Clearing the range sends showBody back to the grain picker.
    custom_.reset();
    showBody();
  });
  auto* rangeRow = new QHBoxLayout();
  rangeRow->setContentsMargins(16, 0, 16, 0);
  rangeRow->addStretch(1);
  // The stretch of 100 against 1 on each side gives the bar almost all the width, up to its
  // maximum.
  rangeRow->addWidget(rangeBar_, 100);
  rangeRow->addStretch(1);
  rangeBar_->setMaximumWidth(kMaxContentWidth);
  outer->addLayout(rangeRow);

  body_ = new QStackedWidget(this);
  body_->setObjectName(QStringLiteral("historyBody"));
  outer->addWidget(body_, 1);

  loadingPage_ = new QWidget(body_);
  auto* loadingLayout = new QVBoxLayout(loadingPage_);
  spinner_ = new QProgressBar(loadingPage_);
  spinner_->setObjectName(QStringLiteral("historyLoading"));
  // A range of 0 to 0 makes the bar an endless busy indicator.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(140, 4);
  errorLabel_ = new QLabel(loadingPage_);
  errorLabel_->setObjectName(QStringLiteral("historyError"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setAlignment(Qt::AlignCenter);
  setTextStyle(errorLabel_, TextStyle::BodySmall);
  loadingLayout->addStretch(1);
  loadingLayout->addWidget(spinner_, 0, Qt::AlignHCenter);
  loadingLayout->addSpacing(12);
  loadingLayout->addWidget(errorLabel_);
  loadingLayout->addStretch(2);
  body_->addWidget(loadingPage_);

  grainPicker_ = new CustomGrainPicker(theme_, body_);
  connect(grainPicker_, &CustomGrainPicker::grainChosen, this,
          [this](CustomGrain g) { detach(pickCustomRange(g), QStringLiteral("Custom range failed: ")); });
  body_->addWidget(grainPicker_);

  scroll_ = new QScrollArea(body_);
  scroll_->setObjectName(QStringLiteral("historyScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget(scroll_);
  page->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(16, 8, 16, 24);
  column_ = new QWidget(page);
  column_->setMaximumWidth(kMaxContentWidth);
  centre->addStretch(1);
  centre->addWidget(column_, 100);
  centre->addStretch(1);
  auto* col = new QVBoxLayout(column_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);

  todayRow_ = new LinkRow(theme_, column_);
  todayRow_->setObjectName(QStringLiteral("historyTodayRow"));
  connect(todayRow_, &QAbstractButton::clicked, this,
          [this] { detach(showDayDetail(computedAt_.date()), QStringLiteral("History details failed: ")); });
  col->addWidget(todayRow_);

  totals_ = new QWidget(column_);
  totals_->setObjectName(QStringLiteral("historyTotals"));
  auto* totalsRow = new QHBoxLayout(totals_);
  totalsRow->setContentsMargins(0, 16, 0, 16);
  // Builds one icon/number/caption tile; the number and caption labels are returned through the
  // reference parameters.
  auto addTotal = [&](PaintedIcon icon, QLabel*& number, QLabel*& caption, const char* name) {
    auto* tile = new QWidget(totals_);
    auto* v = new QVBoxLayout(tile);
    v->setSpacing(4);
    v->addWidget(new PaintedIconWidget(icon, 32, tile), 0, Qt::AlignHCenter);
    number = new QLabel(tile);
    number->setObjectName(QString::fromLatin1(name));
    setTextStyle(number, TextStyle::HeadlineMedium);
    QFont f = number->font();
    f.setBold(true);
    number->setFont(f);
    number->setAlignment(Qt::AlignCenter);
    caption = new QLabel(tile);
    setTextStyle(caption, TextStyle::BodySmall);
    caption->setAlignment(Qt::AlignCenter);
    v->addWidget(number);
    v->addWidget(caption);
    totalsRow->addStretch(1);
    totalsRow->addWidget(tile);
  };
  addTotal(PaintedIcon::Tomato, totalTomatoes_, totalTomatoesCaption_, "historyTotalTomatoes");
  addTotal(PaintedIcon::Potato, totalPotatoes_, totalPotatoesCaption_, "historyTotalPotatoes");
  totalsRow->addStretch(1);
  col->addWidget(totals_);

  chartTitle_ = sectionTitle(column_, "historyChartTitle");
  col->addWidget(chartTitle_);
  chart_ = new LineChartView(theme_, column_);
  col->addWidget(chart_);

  tagTitle_ = sectionTitle(column_, "historyTagTitle");
  col->addWidget(tagTitle_);
  tagChart_ = new TagBarChart(theme_, column_);
  col->addWidget(tagChart_);

  rankTitle_ = sectionTitle(column_, "historyRankTitle");
  col->addWidget(rankTitle_);
  rankList_ = new RankList(theme_, column_);
  col->addWidget(rankList_);
  rankEmpty_ = new QLabel(column_);
  rankEmpty_->setObjectName(QStringLiteral("historyRankEmpty"));
  setTextStyle(rankEmpty_, TextStyle::BodySmall);
  col->addWidget(rankEmpty_);

  detailButton_ = new QPushButton(column_);
  detailButton_->setObjectName(QStringLiteral("historyDetailButton"));
  detailButton_->setProperty("variant", QStringLiteral("text"));
  detailButton_->setCursor(Qt::PointingHandCursor);
  connect(detailButton_, &QPushButton::clicked, this,
          [this] { detach(showRangeDetail(), QStringLiteral("History details failed: ")); });
  col->addWidget(detailButton_, 0, Qt::AlignHCenter);
  col->addStretch(1);
  scroll_->setWidget(page);
  body_->addWidget(scroll_);

  // "No records yet" stands alone in the middle of the area under the mode tabs.
  emptyPage_ = new QWidget(body_);
  auto* emptyLayout = new QVBoxLayout(emptyPage_);
  noRecords_ = new QLabel(emptyPage_);
  noRecords_->setObjectName(QStringLiteral("historyNoRecords"));
  noRecords_->setAlignment(Qt::AlignCenter);
  noRecords_->setWordWrap(true);
  setTextStyle(noRecords_, TextStyle::BodyMedium);
  emptyLayout->addStretch(1);
  emptyLayout->addWidget(noRecords_);
  emptyLayout->addStretch(1);
  body_->addWidget(emptyPage_);
  connect(&theme_, &ThemeController::paletteChanged, this, [this] {
    // The icon is redrawn in the theme's primary colour on each palette change, and set once below
    // for the current one.
    detailButton_->setIcon(taskIcon(TaskIcon::Event, theme_.theme().primary));
  });
  detailButton_->setIcon(taskIcon(TaskIcon::Event, theme_.theme().primary));
}

void HistoryScreen::retranslate() {
  const auto s = strings();
  const QString modeTexts[] = {s->historyModeDay(),  s->historyModeWeek(), s->historyModeMonth(),
                               s->historyModeYear(), s->historyModeAll(),  s->historyModeCustom()};
  for (int i = 0; i < kRangeModeCount; ++i) {
    modeButtons_[i]->setText(modeTexts[i]);
    modeButtons_[i]->setAccessibleName(modeTexts[i]);
  }
  detailButton_->setText(s->viewDetailedRecords());
  detailButton_->setAccessibleName(s->viewDetailedRecords());
  noRecords_->setText(s->noRecords());
  rankEmpty_->setText(s->noPotatoRankingRecords());
  totalTomatoesCaption_->setText(s->allTimeTotalPomodoros());
  totalPotatoesCaption_->setText(s->allTimeTotalTasks());
  // Any locale other than "zh" gets the English name.
  chart_->setAccessibleName(s->localeName() == QLatin1String("zh") ? QStringLiteral("番茄折线图")
                                                                   : QStringLiteral("Tomatoes per period"));
  spinner_->setAccessibleName(s->localeName() == QLatin1String("zh") ? QStringLiteral("加载中")
                                                                     : QStringLiteral("Loading"));
  grainPicker_->retranslate(*s);
  rangeBar_->retranslate(*s);
  setAccessibleName(s->tabWarehouse());
  warehouseTab_->setText(s->myWarehouse());
  warehouseTab_->setAccessibleName(s->myWarehouse());
  leaderboardTab_->setText(s->leaderboardTabTitle());
  leaderboardTab_->setAccessibleName(s->leaderboardTabTitle());
  // The labels' widths changed: the chosen tab stays in view.
  modeStrip_->reveal(modeButtons_[int(mode_)]);
}

void HistoryScreen::setMode(RangeMode mode) {
  // The chip is checked even when the mode is unchanged, so a call from code keeps the group in
  // step.
  modeButtons_[int(mode)]->setChecked(true);
  if (mode == mode_) return;
  mode_ = mode;
  if (mode == RangeMode::Custom) {
    // The grain choice always comes first; the previous data stays unseen until a range is picked.
    custom_.reset();
    showBody();
    return;
  }
  reload();
}

void HistoryScreen::applyCustomRange(CustomRange range) {
  mode_ = RangeMode::Custom;
  modeButtons_[int(RangeMode::Custom)]->setChecked(true);
  custom_ = range;
  reload();
}

QCoro::Task<> HistoryScreen::pickCustomRange(CustomGrain grain) {
  auto alive = mounted(this);
  // The picker gets today's date from the registry clock as its reference day.
  auto picked = co_await picker_(this, grain, strings(), registry_.clock().now().date());
  // The result is dropped if the page is gone, the picker was cancelled, or the user left Custom
  // while it was open.
  if (!alive || !picked || mode_ != RangeMode::Custom) co_return;
  applyCustomRange(*picked);
}

bool HistoryScreen::isLoading() const {
  return loader_->isLoading();
}

void HistoryScreen::reload() {
  // A pending debounced refresh is covered by this load.
  refreshTimer_->stop();
  stale_ = false;
  // Custom with no range has nothing to load; the grain picker is shown instead.
  if (mode_ == RangeMode::Custom && !custom_) {
    showBody();
    return;
  }
  const QDateTime now = registry_.clock().now();
  // Year and all only chart and rank, so they are counted in the store rather than read row by row.
  const bool counted = mode_ == RangeMode::Year || mode_ == RangeMode::All;
  // Recorded before the load starts, so that even a result delivered at once finds what it was for.
  loadingFor_ = Request{loader_->latest() + 1, mode_, custom_};
  loadingFor_->load = loader_->load(queryWindow(mode_, custom_, now), currentPeriod(mode_, custom_, now), counted);
  showBody();
}

void HistoryScreen::onTablesChanged(unsigned tables) {
  // A bitmask; writes to any other table leave the page alone.
  if (tables & (tables::Sessions | tables::Attributions | tables::Tasks)) scheduleRefresh();
}

void HistoryScreen::scheduleRefresh() {
  // A hidden page only marks itself stale and reloads on the next show.
  if (!isVisible()) {
    stale_ = true;
    return;
  }
  // A burst of writes (an attribution touches three tables) gives one load.
  refreshTimer_->start();
}

void HistoryScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The tab became current (or the window came back): the page shows what the store holds now.
  if (everShown_ || stale_) reload();
  everShown_ = true;
}

void HistoryScreen::onLoaded(quint64 load, const HistoryData& data) {
  // Results of superseded loads are ignored.
  if (!loadingFor_ || loadingFor_->load != load) return;
  // The mode may have changed while the load ran (to Custom and back, say): the data is computed
  // for the mode and range it was read for, and shown when that mode is chosen.
  const Request request = *loadingFor_;
  data_ = data;
  error_.clear();
  shownFor_ = request;
  computedAt_ = registry_.clock().now();
  // Buckets, tags and ranking come from the request's mode and range, not mode_, and use the
  // moment of computing as "now".
  buckets_ = computeBuckets(request.mode, request.custom, data_, computedAt_);
  const Window period = currentPeriod(request.mode, request.custom, computedAt_);
  tags_ = history::tagSlices(data_, period);
  ranking_ = topPotatoes(data_, period);
  showBody();
  Q_EMIT refreshed();
}

void HistoryScreen::onFailed(quint64, const QString& message) {
  // A failure only shows when the current mode has no data of its own yet; otherwise the earlier
  // data stays on screen.
  error_ = message;
  showBody();
}

void HistoryScreen::showBody() {
  const bool customWithoutRange = mode_ == RangeMode::Custom && !custom_;
  // The bar shows only once Custom has a range.
  rangeBar_->setVisible(mode_ == RangeMode::Custom && custom_.has_value());
  if (custom_) rangeBar_->setRange(*custom_, *strings());
  if (customWithoutRange) {
    body_->setCurrentWidget(grainPicker_);
    return;
  }
  // The body shows data only when the last accepted load was for exactly this mode and range.
  const bool current = shownFor_ && shownFor_->sameAs(mode_, custom_);
  if (!current) {
    // Another mode's counts are never shown for this one: the indicator until its own load is in.
    spinner_->setVisible(error_.isEmpty());
    errorLabel_->setVisible(!error_.isEmpty());
    errorLabel_->setText(error_);
    body_->setCurrentWidget(loadingPage_);
    return;
  }
  // Everything is hidden first; each fill function shows only the parts its mode uses.
  for (QWidget* w :
       {static_cast<QWidget*>(todayRow_), totals_, static_cast<QWidget*>(chartTitle_), static_cast<QWidget*>(chart_),
        static_cast<QWidget*>(tagTitle_), static_cast<QWidget*>(tagChart_), static_cast<QWidget*>(rankTitle_),
        static_cast<QWidget*>(rankList_), static_cast<QWidget*>(rankEmpty_), static_cast<QWidget*>(detailButton_)}) {
    w->hide();
  }
  // Another mode or range opens at its top, chart in view; a refresh of the same one stays put.
  const bool samePage = pageFor_ && pageFor_->sameAs(mode_, custom_);
  // Recorded so the next call can tell a refresh apart from a switch.
  pageFor_ = *shownFor_;
  bool any = true;
  // Day always has a body; the other modes may report nothing to show.
  if (mode_ == RangeMode::Day) fillDay();
  else if (mode_ == RangeMode::All) any = fillAll();
  else any = fillPeriod();
  if (!samePage) {
    scroll_->verticalScrollBar()->setValue(0);
    // The chart's horizontal scroll also goes back to its start.
    chart_->setScrollOffset(0);
  }
  // A mode with nothing recorded shows the centred "no records" page instead of empty charts.
  body_->setCurrentWidget(any ? static_cast<QWidget*>(scroll_) : emptyPage_);
}

void HistoryScreen::fillDay() {
  const auto s = strings();
  const QDate today = computedAt_.date();
  const DetailItems todays = itemsOn(data_, today);
  todayRow_->setTexts(s->today() + QStringLiteral("  ") + AppLocalizationsExtras(*s).weekdayLabel(today.dayOfWeek()),
                      s->todayHarvestSummary(int(todays.tomatoes.size()), int(todays.potatoes.size())));
  todayRow_->show();
  // The week chart shows only if some bucket holds a tomato or a potato.
  const bool anyThisWeek = std::any_of(buckets_.cbegin(), buckets_.cend(),
                                       [](const Bucket& b) { return b.tomatoes > 0 || b.potatoes > 0; });
  if (anyThisWeek) {
    const QDate monday = weekStart(today);
    chartTitle_->setText(s->thisWeekRange(monday, monday.addDays(6)));
    chartTitle_->show();
    // The day chart has no averages and no label stride, and it does not scroll.
    chart_->setData(tomatoChart(buckets_, today.startOfDay()), std::nullopt, std::nullopt, false);
    chart_->show();
  }
  if (!tags_.isEmpty()) {
    tagTitle_->setText(s->periodTagTitle(periodLabel(mode_, *s)));
    tagChart_->setSlices(tags_, s);
    tagTitle_->show();
    tagChart_->show();
  }
  rankTitle_->setText(s->potatoRankingTitle(periodLabel(mode_, *s)));
  rankTitle_->show();
  rankList_->setRows(ranking_, s);
  // The ranking list and its "no records" label are mutually exclusive.
  rankList_->setVisible(!ranking_.isEmpty());
  rankEmpty_->setVisible(ranking_.isEmpty());
  detailButton_->show();
}

bool HistoryScreen::fillPeriod() {
  const auto s = strings();
  const bool any = std::any_of(buckets_.cbegin(), buckets_.cend(),
                               [](const Bucket& b) { return b.tomatoes > 0 || b.potatoes > 0; });
  // A period with only empty buckets turns into the empty page.
  if (!any) return false;
  const std::optional<int> stride = labelStride(mode_, custom_);
  // The stride decides which labels are drawn, and whether the chart scrolls depends on the bucket
  // count and that stride.
  chart_->setData(tomatoChart(buckets_, computedAt_), dailyAverages(buckets_, computedAt_), stride,
                  chartScrolls(buckets_, stride));
  chart_->show();
  const QString period = periodLabel(mode_, *s);
  if (!tags_.isEmpty()) {
    tagTitle_->setText(s->periodTagTitle(period));
    tagChart_->setSlices(tags_, s);
    tagTitle_->show();
    tagChart_->show();
  }
  rankTitle_->setText(s->potatoRankingTitle(period));
  rankTitle_->show();
  rankList_->setRows(ranking_, s);
  rankList_->setVisible(!ranking_.isEmpty());
  rankEmpty_->setVisible(ranking_.isEmpty());
  detailButton_->show();
  return true;
}

bool HistoryScreen::fillAll() {
  const auto s = strings();
  // Counted from the totals: no tomatoes and no potatoes at all means the empty page.
  if (tomatoTotal(data_) == 0 && data_.potatoes.isEmpty()) return false;
  totalTomatoes_->setText(QString::number(tomatoTotal(data_)));
  totalPotatoes_->setText(QString::number(data_.potatoes.size()));
  totals_->show();
  if (!tags_.isEmpty()) {
    tagTitle_->setText(s->tagDonutTitle());
    tagChart_->setSlices(tags_, s);
    tagTitle_->show();
    tagChart_->show();
  }
  return true;
}

QCoro::Task<> HistoryScreen::showRangeDetail() {
  // Nothing opens before a first load has been shown.
  if (!shownFor_) co_return;
  const auto s = strings();
  // The sheet lists the period its title names, not the wider window loaded for the chart.
  const QString title = s->rangeDetailSheetTitle(periodDisplayLabel(mode_, custom_, computedAt_, *s));
  auto alive = mounted(this);
  // Items come from the period the title names, as it stood when the data was computed.
  DetailItems items = co_await itemsFor(currentPeriod(mode_, custom_, computedAt_));
  if (!alive) co_return;
  co_await openDetail(title, std::move(items));
}

QCoro::Task<> HistoryScreen::showDayDetail(QDate day) {
  if (!shownFor_) co_return;
  const QString title = strings()->formatLongDate(day);
  auto alive = mounted(this);
  // The window runs from the day's first instant to its last second.
  DetailItems items = co_await itemsFor(Window{day.startOfDay(), lastSecondOf(day)});
  if (!alive) co_return;
  co_await openDetail(title, std::move(items));
}

QCoro::Task<DetailItems> HistoryScreen::itemsFor(Window window) {
  DetailItems items = itemsIn(data_, window);
  // Without tomatoStarts the loaded data already holds the tomato rows.
  if (!data_.tomatoStarts) co_return items;
  // A counted load holds no tomato rows: the sheet reads its own period's.
  auto rows = registry_.pomodoroRepoProvider().getCompletedWorkByDateRange(window.start, window.end);
  items.tomatoes = co_await rows;
  co_return items;
}

QCoro::Task<> HistoryScreen::openDetail(QString title, DetailItems items) {
  auto alive = mounted(this);
  Registry& registry = registry_;
  DetailSheetData sheet = co_await prepareDetail(title, items, registry.sessionAttributionRepoProvider(),
                                                 registry.taskRepoProvider());
  if (!alive) co_return;
  QPointer<HistoryScreen> self(this);
  DetailOperations ops;
  // Each operation holds a QPointer, so it does nothing if the page has been destroyed while the
  // sheet is open.
  ops.editNote = [self](QString id, QString note) { return editNote(self, id, note); };
  ops.deleteSessions = [self](QList<QString> ids) { return deleteSessions(self, ids); };
  ops.deleteTasks = [self](QList<QString> ids) { return deleteTasks(self, ids); };
  ops.uncompleteTasks = [self](QList<QString> ids) { return uncompleteTasks(self, ids); };
  // Completes only when the sheet closes.
  co_await showHistoryDetailSheet(this, theme_, strings(), std::move(sheet), std::move(ops));
}

QCoro::Task<> HistoryScreen::editNote(QPointer<HistoryScreen> self, QString id, QString note) {
  if (!self) co_return;
  co_await self->registry_.pomodoroRepoProvider().updateNote(id, note);
  // Reloads straight away, so the page catches up with the write while the sheet is still open.
  if (self) self->reload();
}

QCoro::Task<> HistoryScreen::deleteSessions(QPointer<HistoryScreen> self, QList<QString> ids) {
  if (!self) co_return;
  Registry& registry = self->registry_;
  co_await registry.pomodoroRepoProvider().deleteMany(ids);
  // The timer's count of today's tomatoes follows.
  co_await registry.timerProvider().syncCompletedCountFromDb();
  if (self) self->reload();
}

QCoro::Task<> HistoryScreen::deleteTasks(QPointer<HistoryScreen> self, QList<QString> ids) {
  if (!self) co_return;
  co_await self->registry_.taskRepoProvider().deleteMany(ids);
  if (self) self->reload();
}

QCoro::Task<> HistoryScreen::uncompleteTasks(QPointer<HistoryScreen> self, QList<QString> ids) {
  if (!self) co_return;
  TaskRepository& tasks = self->registry_.taskRepoProvider();
  // Tasks are reopened one at a time; if the page goes midway, the rest are skipped and there is
  // no reload.
  for (const QString& id : ids) {
    co_await tasks.uncomplete(id);
    if (!self) co_return;
  }
  self->reload();
}

}  // namespace qm::history
