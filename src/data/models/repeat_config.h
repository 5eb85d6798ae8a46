#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace qm {

// The detail of a repeat rule, stored as JSON text in tasks.repeat_config.
// `days`: weekdays (1 = Monday … 7 = Sunday) for "weekly", days of the month (1–31) for "monthly";
// absent or empty means "the same weekday / day of the month as the start". The lunar fields are
// carried with the rule; no date computation reads them.
struct RepeatConfig {
  std::optional<QList<int>> days;
  std::optional<int> lunarMonth;
  std::optional<int> lunarDay;

  // Absent or empty text gives nothing; so does any malformed text (never throws): not JSON, not an
  // object, "days" not a list of integers, a lunar field neither an integer nor null.
  static std::optional<RepeatConfig> fromJsonString(const std::optional<QString>& text);
  // Compact, always the three keys in this order, absent values as null:
  // {"days":[1,3,5],"lunarMonth":null,"lunarDay":null}
  QString toJsonString() const;

  bool operator==(const RepeatConfig&) const = default;
};

size_t qHash(const RepeatConfig& config, size_t seed = 0);

// Whether an edit or delete concerns only the occurrence at hand, or the series' template and its
// later open instances (a delete then removes the whole series).
enum class RepeatEditMode { thisInstance, template_ };

}  // namespace qm
