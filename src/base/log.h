#pragma once

#include <QString>

#include <functional>

namespace qm::log {

// The one debug-log sink. Every diagnostic line of the application goes through it unchanged, so
// tests can capture exactly what a user or supporter would see. Never pass secrets.
void debug(const QString& line);

using Sink = std::function<void(const QString&)>;

// Replaces the sink (nullptr restores the default, which writes to qDebug). Returns the previous one.
Sink setSink(Sink sink);

}  // namespace qm::log
