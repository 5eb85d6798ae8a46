#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace qm {

// The end of a break in the "foreground" mode: "Break finished" / "Ready for the next pomodoro?",
// an outlined "Rest a bit more" that only closes and a filled "Start next pomodoro". A click outside
// does not close it; Escape counts as "Rest a bit more". Object names: "breakEndDialog",
// "breakEndRestMore", "breakEndStartNext".
class BreakEndDialog final : public QDialog {
  Q_OBJECT
 public:
  BreakEndDialog(QWidget* parent, bool chinese);
  QPushButton* restMoreButton() const { return restMore_; }
  QPushButton* startNextButton() const { return startNext_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* restMore_;
  QPushButton* startNext_;
  bool translucent_ = false;
};

// Shows the dialog over `parent`'s window (opened, never exec()) and resolves true when the user chose
// to start the next pomodoro.
QCoro::Task<bool> askBreakEnd(QWidget* parent, bool chinese);

}  // namespace qm
