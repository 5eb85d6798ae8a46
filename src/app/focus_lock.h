#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace qm {

// Restores the window from minimised, shows it, raises it and gives it focus. Window-manager
// refusals (focus-stealing prevention, say) are ignored: this never fails.
void bringToFront(QWidget* window);

// Keeps the window in front while the user must answer it (the attribution sheet, the break-end
// dialog): engaged, the window stays on top of other windows and is brought back whenever it loses
// the focus; released, it is an ordinary window again.
class FocusLock final : public QObject {
  Q_OBJECT
 public:
  explicit FocusLock(QWidget* window, QObject* parent = nullptr);

  bool isEngaged() const { return engaged_; }
  void engage();
  void release();

 Q_SIGNALS:
  // The window was brought back after losing the focus while engaged.
  void reRaised();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setStaysOnTop(bool on);

  QPointer<QWidget> window_;
  bool engaged_ = false;
  bool raisePending_ = false;
};

}  // namespace qm
