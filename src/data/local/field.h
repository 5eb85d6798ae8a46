#pragma once

#include <optional>
#include <utility>

namespace qm {

// One column of a partial record: absent, or present with a value that may be NULL.
template <typename T>
class Field {
 public:
  Field() = default;
  Field(T value) : present_(true), value_(std::move(value)) {}                 // NOLINT: implicit on purpose
  Field(std::nullopt_t) : present_(true) {}                                    // NOLINT: present NULL
  Field(std::optional<T> value) : present_(true), value_(std::move(value)) {}  // NOLINT

  bool present() const { return present_; }
  bool isNull() const { return present_ && !value_.has_value(); }
  const std::optional<T>& value() const { return value_; }
  bool operator==(const Field&) const = default;

 private:
  bool present_ = false;
  std::optional<T> value_;
};

}  // namespace qm
