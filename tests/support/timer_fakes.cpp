/*
 * Recording fakes for the timer's audio, tray and notification ports. They only append what they
 * are asked to do to lists the tests read afterwards, and tray flashes keep their callbacks until
 * finishFlashes runs them.
 */
#include "support/timer_fakes.h"

#include <stdexcept>

namespace qm::test {
namespace {
QString fraction(double progress) {
  // Two decimals, so a progress of 0.5 records as "0.50".
  return QString::number(progress, 'f', 2);
}
}  // namespace

void RecordingAudio::playBell(QString sound) {
  requests << sound;
  if (enabled_) bells << sound;
}

void RecordingTray::update(double progress) {
  calls << QStringLiteral("update ") + fraction(progress);
}

void RecordingTray::setBreak(double progress) {
  calls << QStringLiteral("break ") + fraction(progress);
}

void RecordingTray::setIdle() {
  calls << QStringLiteral("idle");
}

// The callback is held rather than run, so a test decides when the flash ends.
void RecordingTray::flashCompletion(std::function<void()> onDone, bool isWork) {
  calls << (isWork ? QStringLiteral("flash work") : QStringLiteral("flash break"));
  pendingFlashes << std::move(onDone);
}

void RecordingTray::finishFlashes() {
  // The list is taken out and emptied before any callback runs. A flash started from inside a
  // callback therefore waits for the next call instead of changing the list being looped over.
  const auto flashes = std::exchange(pendingFlashes, {});
  for (const auto& done : flashes) done();
}

QCoro::Task<> RecordingNotifications::notify(QString title, QString body) {
  // The throw comes before the append, so a failed notify records no notice, and the error reaches
  // whoever awaits the task.
  if (fail) throw std::runtime_error("notifications unavailable");
  notices.append({std::move(title), std::move(body)});
  co_return;
}

}  // namespace qm::test
