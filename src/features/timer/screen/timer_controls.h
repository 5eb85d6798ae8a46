#pragma once

#include "data/models/timer_state.h"

#include <QWidget>

class QBoxLayout;
class QPushButton;

namespace qm {

class AppLocalizations;
class ThemeController;

// What the control row offers for a state: the filled main action and, when shown, the outlined
// cancel button in the error colour.
struct TimerControlsModel {
  enum class Main { Start, Pause, Resume };
  Main main = Main::Start;
  bool showCancel = false;
  // The main button is wider when it stands alone (idle in work).
  bool wide = false;
  bool operator==(const TimerControlsModel&) const = default;
};
TimerControlsModel timerControlsFor(TimerStatus status, TimerPhase phase);

// The control row: two buttons side by side 12 px apart, stacked when the width is too small.
class TimerControls final : public QWidget {
  Q_OBJECT
 public:
  TimerControls(ThemeController& theme, QWidget* parent = nullptr);

  void show(const TimerState& state, const AppLocalizations& strings);
  QPushButton* mainButton() const { return main_; }
  QPushButton* cancelButton() const { return cancel_; }

  // Never wider than one button: the row stacks its buttons rather than widening the screen.
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void startRequested();
  void pauseRequested();
  void resumeRequested();
  void cancelRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshIcons();
  void relayout();

  ThemeController& theme_;
  QBoxLayout* layout_;
  QPushButton* main_;
  QPushButton* cancel_;
  std::optional<TimerControlsModel> model_;
};

}  // namespace qm
