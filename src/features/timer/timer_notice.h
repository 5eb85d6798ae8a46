#pragma once

#include <QString>

#include <optional>

namespace qm {

struct AppSettings;

struct PhaseEndNotice {
  QString title;
  QString body;
  bool operator==(const PhaseEndNotice&) const = default;
};

// How the end of a break is announced: the break's own mode when split announcements are on and it
// is set, otherwise the mode of work phases.
QString effectiveBreakNotifyMode(const AppSettings& settings);

// The system notification for a phase that just ended, or nothing when its announcement mode is not
// "system". Custom texts win; otherwise the built-in texts in the language of the settings (English
// for a language without a table of its own).
std::optional<PhaseEndNotice> phaseEndNotice(bool wasWork, const AppSettings& settings);

}  // namespace qm
