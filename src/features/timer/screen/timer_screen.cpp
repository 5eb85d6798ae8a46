/*
 * Builds the timer tab and keeps it in step with the timer engine and the registry's today and
 * total counts. The widgets are created once in a centred scrolling column, with the clock and the
 * counters laid out inside the ring widget itself. Engine state changes drive refreshState and
 * refreshCounts, the count providers drive refreshCounts, and locale and palette changes redo
 * both, with colours applied first. Button signals and the Space toggle start engine operations as
 * detached tasks, and cancel goes through the abandon dialog.
 */
#include "features/timer/screen/timer_screen.h"

#include "base/async.h"
#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/widgets/reading_column.h"
#include "features/timer/screen/abandon_dialog.h"
#include "features/timer/screen/clock_text.h"
#include "features/timer/screen/timer_controls.h"
#include "features/timer/screen/timer_parts.h"
#include "features/timer/screen/timer_ring.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {
namespace {

// A count that is not known yet (loading, or a failed first load) shows as 0.
qint64 countOf(const StateCell<AsyncValue<qint64>>& cell) {
  // Any exception from reading the cell is swallowed and also yields 0, so a refresh never throws
  // out of a signal handler.
  try {
    return cell.get().read().value_or(0);
  } catch (...) {
    return 0;
  }
}

}  // namespace

TimerScreen::TimerScreen(Registry& registry, ThemeController& theme, QWidget* parent)
    : QWidget(parent), registry_(registry), theme_(theme), engine_(registry.timerProvider()) {
  setObjectName(QStringLiteral("timerScreen"));

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("timerScroll"));
  // Keyboard focus belongs to the controls, not to the frame around them.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  // With no horizontal scrolling, a narrow window shrinks the column instead, which is what makes
  // the controls stack.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("timerContent"));
  // A wide window keeps the ring and the controls together in a centred column.
  scroll_->setWidget(inReadingColumn(content, readingWidth::kTimer));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll_);

  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 24, 16, 24);
  column->setSpacing(0);

  header_ = new PhaseHeader(content);
  ring_ = new TimerRing(content);
  // The layout is installed on the ring itself, so the clock and the counters sit centred over the
  // ring.
  auto* inside = new QVBoxLayout(ring_);
  inside->setContentsMargins(0, 0, 0, 0);
  inside->setSpacing(2);
  clock_ = new ClockText(ring_);
  QFont timeFont = appFont(TextStyle::DisplayMedium);
  timeFont.setWeight(QFont::Bold);
  clock_->setFont(timeFont);
  counters_ = new QLabel(ring_);
  counters_->setObjectName(QStringLiteral("timerCounters"));
  counters_->setFont(appFont(TextStyle::LabelLarge));
  counters_->setAlignment(Qt::AlignCenter);
  // Filled, so a change of the numbers repaints the label alone and not the ring beneath it.
  counters_->setAutoFillBackground(true);
  inside->addStretch(1);
  inside->addWidget(clock_, 0, Qt::AlignHCenter);
  inside->addWidget(counters_, 0, Qt::AlignHCenter);
  inside->addStretch(1);

  controls_ = new TimerControls(theme_, content);
  todayPill_ = new TodayPill(content);

  column->addStretch(1);
  column->addWidget(header_);
  column->addSpacing(18);
  column->addWidget(ring_, 0, Qt::AlignHCenter);
  column->addSpacing(26);
  column->addWidget(controls_);
  column->addSpacing(22);
  column->addWidget(todayPill_, 0, Qt::AlignHCenter);
  column->addStretch(1);

  // Each engine call is handed to detach with a message prefix, so the slot returns at once
  // instead of waiting for the operation.
  connect(controls_, &TimerControls::startRequested, this,
          [this] { detach(engine_.start(), QStringLiteral("Timer start failed: ")); });
  connect(controls_, &TimerControls::pauseRequested, this,
          [this] { detach(engine_.pause(), QStringLiteral("Timer pause failed: ")); });
  connect(controls_, &TimerControls::resumeRequested, this,
          [this] { detach(engine_.resume(), QStringLiteral("Timer resume failed: ")); });
  connect(controls_, &TimerControls::cancelRequested, this, [this] { detach(askToAbandon()); });

  // Counts are refreshed along with the state because the tomato numbers depend on the state: an
  // active work phase adds one, and other phases show none.
  connect(&engine_, &TimerEngine::stateChanged, this, [this] {
    refreshState();
    refreshCounts();
  });
  registry_.pomodoroTodayCountProvider().listen(this, [this] { refreshCounts(); });
  registry_.pomodoroTotalCountProvider().listen(this, [this] { refreshCounts(); });
  connect(&registry_, &Registry::localeChanged, this, &TimerScreen::retranslate);
  connect(&theme_, &ThemeController::paletteChanged, this, &TimerScreen::refreshColors);

  // refreshColors already ends with refreshState and refreshCounts, so this first pass fills the
  // screen twice.
  refreshColors();
  retranslate();
}

bool TimerScreen::chinese() const {
  return registry_.stringsProvider()->localeName() == QLatin1String("zh");
}

QColor TimerScreen::phaseColor() const {
  // Breaks use the palette's potato colour; work uses the theme's primary colour.
  return isBreak(engine_.state().phase) ? theme_.palette().potato : theme_.theme().primary;
}

void TimerScreen::refreshState() {
  const TimerState& s = engine_.state();
  // An idle timer always shows a full ring, whatever its progress.
  ring_->setValue(s.status == TimerStatus::idle ? 1.0 : s.progress());
  ring_->setColor(phaseColor());
  clock_->setText(s.displayTime());
  header_->show(s.phase, phaseLabel(s.phase, chinese()), phaseColor());
  controls_->show(s, *registry_.stringsProvider());
}

void TimerScreen::refreshCounts() {
  const qint64 today = countOf(registry_.pomodoroTodayCountProvider());
  const qint64 total = countOf(registry_.pomodoroTotalCountProvider());
  const auto strings = registry_.stringsProvider();
  const std::optional<TomatoNumbers> numbers = tomatoNumbers(engine_.state(), today, total);
  // Without numbers the old text is kept but the label is hidden below.
  if (numbers) {
    const QString text = strings->pomodoroCounters(numbers->today, numbers->total);
    if (text != counters_->text()) {
      counters_->setText(text);
      counters_->setAccessibleName(text);
    }
  }
  counters_->setVisible(numbers.has_value());
  // The pill appears only when today's count is positive; its show() ignores unchanged values.
  if (today > 0) {
    const AppPalette pal = theme_.palette();
    todayPill_->show(strings->todayCompletedCount(int(today)), pal.potatoTint, theme_.theme().ink,
                     theme_.theme().primary);
  }
  todayPill_->setVisible(today > 0);
}

void TimerScreen::refreshColors() {
  const AppTheme& t = theme_.theme();
  clock_->setColors(t.ink, t.background);
  QPalette pal = counters_->palette();
  pal.setColor(QPalette::Window, t.background);
  pal.setColor(QPalette::WindowText, theme_.palette().muted);
  counters_->setPalette(pal);
  refreshState();
  refreshCounts();
}

void TimerScreen::retranslate() {
  refreshState();
  refreshCounts();
}

void TimerScreen::toggleStartPause() {
  // Mirrors the three control signals, so Space and the main button behave the same.
  switch (engine_.state().status) {
    case TimerStatus::idle:
      detach(engine_.start(), QStringLiteral("Timer start failed: "));
      break;
    case TimerStatus::running:
      detach(engine_.pause(), QStringLiteral("Timer pause failed: "));
      break;
    case TimerStatus::paused:
      detach(engine_.resume(), QStringLiteral("Timer resume failed: "));
      break;
  }
}

QCoro::Task<> TimerScreen::askToAbandon() {
  // Passes the engine and the current language flag; the task completes when the dialog's own
  // coroutine does.
  co_await qm::askToAbandon(this, &engine_, chinese());
}

}  // namespace qm
