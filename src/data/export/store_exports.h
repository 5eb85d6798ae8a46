#pragma once

// The exports and the backup run on the store's worker, through the store's own connection: the
// window keeps working meanwhile (its statements wait their turn), and what is read is one snapshot.

#include "data/export/calendar_export.h"
#include "data/export/store_backup.h"
#include "data/export/store_export.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

class AppDatabase;

// `owner`: the account whose rows are exported, as the screens show them (the signed-in user; nothing
// when signed out).
QCoro::Task<ExportSummary> exportStoreAsync(AppDatabase& db, ExportFormat format, QString dir,
                                            std::optional<QString> owner, ReplaceRule rule = ReplaceRule::anything);
QCoro::Task<BackupSummary> backupStoreAsync(AppDatabase& db, QString target, ReplaceRule rule = ReplaceRule::anything);
QCoro::Task<CalendarSummary> exportCalendarAsync(AppDatabase& db, QString file, std::optional<QString> owner);

}  // namespace qm
