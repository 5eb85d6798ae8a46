/*
 * Drives the tray icon as a small state machine. Progress calls pick a frame and set the icon only
 * when the frame or the phase changes. A completion flash blocks progress and idle changes until
 * its single-shot timer clears the mode. Icons are set through the host, and a failure is only
 * logged.
 */
#include "core/services/tray_icon_controller.h"

#include "base/log.h"
#include "core/services/tray.h"

#include <QTimer>

#include <cmath>

namespace qm {

int trayFrame(double progress) {
  if (!std::isfinite(progress)) return 0;
  // Example: 0.5 gives round(6.0) = 6; 0.96 gives round(11.52) = 12, clamped to 11, so progress
  // alone never shows frame 12.
  const double frame = std::round(progress * 12.0);
  if (frame < 0) return 0;
  if (frame > 11) return 11;
  return int(frame);
}

QString trayIconName(bool work, int frame) {
  return (work ? QStringLiteral("work_") : QStringLiteral("break_")) +
         QStringLiteral("%1").arg(frame, 2, 10, QLatin1Char('0'));
}

TrayIconController::TrayIconController(TrayHost& host, std::chrono::milliseconds flashDuration, QObject* parent)
    : QObject(parent), host_(host), flashDuration_(flashDuration), flashTimer_(new QTimer(this)) {
  flashTimer_->setSingleShot(true);
  connect(flashTimer_, &QTimer::timeout, this, [this] {
    mode_ = TrayMode::None;
    frame_ = -1;
    // The callback is moved out and the member cleared before it runs, so a flash started from
    // inside the callback keeps its own onDone.
    auto done = std::move(flashDone_);
    flashDone_ = nullptr;
    if (done) done();
  });
}

void TrayIconController::init() {
  enabled_ = true;
  show(QStringLiteral("idle"));
  mode_ = TrayMode::Idle;
  frame_ = -1;
}

void TrayIconController::update(double progress) {
  showProgress(TrayMode::Work, progress);
}

void TrayIconController::setBreak(double progress) {
  showProgress(TrayMode::Rest, progress);
}

void TrayIconController::showProgress(TrayMode mode, double progress) {
  if (!enabled_ || mode_ == TrayMode::Flash) return;
  const int frame = trayFrame(progress);
  if (frame == frame_ && mode == mode_) return;
  mode_ = mode;
  frame_ = frame;
  show(trayIconName(mode == TrayMode::Work, frame));
}

void TrayIconController::setIdle() {
  if (!enabled_ || mode_ == TrayMode::Flash || mode_ == TrayMode::Idle) return;
  mode_ = TrayMode::Idle;
  frame_ = -1;
  show(QStringLiteral("idle"));
}

void TrayIconController::flashCompletion(std::function<void()> onDone, bool isWork) {
  if (!enabled_) return;
  // A flash during another flash restarts the full duration, and the earlier onDone is replaced
  // without running.
  flashTimer_->stop();
  mode_ = TrayMode::Flash;
  frame_ = 12;
  flashDone_ = std::move(onDone);
  show(trayIconName(isWork, 12));
  flashTimer_->start(flashDuration_);
}

void TrayIconController::show(const QString& name) {
  const QString error = host_.trySetIcon(name);
  if (!error.isEmpty())
    log::debug(QStringLiteral("TrayIconService: setIcon ") + name + QStringLiteral(" failed: ") + error);
}

}  // namespace qm
