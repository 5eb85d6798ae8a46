#pragma once

#include "base/log.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qm::test {

// Sets TZ for the scope (and restores it), so calendar logic can be checked in several zones.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  QByteArray previous_;
  bool hadPrevious_;
};

// Collects every debug-log line written during its lifetime.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList lines() const;
  bool contains(const QString& line) const { return lines().contains(line); }

 private:
  struct State;
  State* state_;
  log::Sink previous_;
};

// A fresh data folder per test.
class TempDataDir {
 public:
  TempDataDir() = default;
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

}  // namespace qm::test
