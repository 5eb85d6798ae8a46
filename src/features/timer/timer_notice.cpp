/*
 * Builds the title and body of the system notification for a finished phase, or nothing when the
 * applicable mode is not "system". Text the user set in the settings wins, and each missing piece
 * falls back to the localized default. Title and body fall back independently of each other.
 */
#include "features/timer/timer_notice.h"

#include "data/models/app_settings.h"
#include "l10n/app_localizations.h"

#include <stdexcept>

namespace qm {
namespace {

const QString& systemMode() {
  static const QString mode = QStringLiteral("system");
  return mode;
}

std::shared_ptr<const AppLocalizations> stringsFor(const QString& locale) {
  // The stored language may be empty or unknown; the window shows English then, and so do we,
  // rather than failing the end of a phase.
  try {
    return appStringsFor(locale);
  } catch (const std::invalid_argument&) {
    return appStringsFor(QStringLiteral("en"));
  }
}

}  // namespace

QString effectiveBreakNotifyMode(const AppSettings& settings) {
  // The break mode is used only when split is on and a break mode is actually set. For example,
  // split on with no break mode still follows pomodoroNotifyMode.
  if (settings.splitNotifyMode && settings.breakNotifyMode) return *settings.breakNotifyMode;
  return settings.pomodoroNotifyMode;
}

std::optional<PhaseEndNotice> phaseEndNotice(bool wasWork, const AppSettings& settings) {
  const QString mode = wasWork ? settings.pomodoroNotifyMode : effectiveBreakNotifyMode(settings);
  // Any other mode, including an empty one, yields no notice.
  if (mode != systemMode()) return std::nullopt;
  // The strings are loaded only once a notice is certain to be built.
  const auto strings = stringsFor(settings.locale);
  if (wasWork) {
    return PhaseEndNotice{settings.workCompleteTitleOrNull().value_or(strings->workCompleteDefaultTitle()),
                          settings.workCompleteBodyOrNull().value_or(strings->workCompleteDefaultBody())};
  }
  return PhaseEndNotice{settings.breakCompleteTitleOrNull().value_or(strings->breakCompleteDefaultTitle()),
                        settings.breakCompleteBodyOrNull().value_or(strings->breakCompleteDefaultBody())};
}

}  // namespace qm
