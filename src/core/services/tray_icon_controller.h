#pragma once

// The tray icon's phase and progress (the timer engine's TrayIconService).
//
// Progress p shows frame round(p × 12) clamped to 0…11 of "work_NN" or "break_NN"; the icon is only
// changed when the frame or the phase changes, so at most 12 times per phase. A completion flash shows
// "work_12" or "break_12" for two seconds, during which progress and idle changes are ignored; then
// onDone runs and the caller puts its own state back. Until init() everything is ignored, and a flash
// completes at once without calling onDone.

#include "base/timer_ports.h"

#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

namespace qm {

class TrayHost;

enum class TrayMode { None, Idle, Work, Rest, Flash };

// Frame for a progress: round(progress × 12), clamped to 0…11 (a non-number counts as 0).
int trayFrame(double progress);
// "work_07", "break_00", …
QString trayIconName(bool work, int frame);

class TrayIconController final : public QObject, public TrayIconService {
  Q_OBJECT
 public:
  explicit TrayIconController(TrayHost& host, std::chrono::milliseconds flashDuration = std::chrono::seconds(2),
                              QObject* parent = nullptr);

  // Enables the service and shows "idle".
  void init();
  bool enabled() const { return enabled_; }
  TrayMode mode() const { return mode_; }
  int frame() const { return frame_; }

  void update(double progress) override;
  void setBreak(double progress) override;
  void setIdle() override;
  void flashCompletion(std::function<void()> onDone, bool isWork) override;

 private:
  void showProgress(TrayMode mode, double progress);
  void show(const QString& name);

  TrayHost& host_;
  std::chrono::milliseconds flashDuration_;
  bool enabled_ = false;
  TrayMode mode_ = TrayMode::None;
  int frame_ = -1;
  QTimer* flashTimer_ = nullptr;
  std::function<void()> flashDone_;
};

}  // namespace qm
