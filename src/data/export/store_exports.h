#pragma once

// The exports and the backup run on the store's worker, through the store's own connection: the
// window keeps working meanwhile (its statements wait their turn), and what is read is one snapshot.

#include "data/export/calendar_export.h"
#include "data/export/store_backup.h"
#include "data/export/store_export.h"

#include <qcoro/qcorotask.h>

namespace qm {

class AppDatabase;

QCoro::Task<ExportSummary> exportStoreAsync(AppDatabase& db, ExportFormat format, QString dir);
QCoro::Task<BackupSummary> backupStoreAsync(AppDatabase& db, QString target);
QCoro::Task<CalendarSummary> exportCalendarAsync(AppDatabase& db, QString file);

}  // namespace qm
