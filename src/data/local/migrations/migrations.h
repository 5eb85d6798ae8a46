#pragma once

#include <qcoro/qcorotask.h>

namespace qm {

class AppDatabase;
class SettingsRepository;

// One-time reshaping of task rows written by earlier releases. Each is guarded by its own settings
// flag: it loads the settings, returns at once when its flag is set, otherwise does its work, saves
// the settings with the flag set and writes one log line. A failure leaves the flag unset and
// reaches the caller; every step selects only rows that still need it, so a rerun finishes the job.
// Start-up awaits V1, then V2, before any screen reads tasks.

// Repeat rules live only on top-level tasks; completed parents get their open subtasks completed.
QCoro::Task<> runMigrationV1ParentOnlyRepeat(AppDatabase& db, SettingsRepository& settings);

// Every legacy repeating task becomes a hidden template plus one visible instance that takes over
// its open subtasks.
QCoro::Task<> runMigrationV2TemplateInstanceSplit(AppDatabase& db, SettingsRepository& settings);

}  // namespace qm
