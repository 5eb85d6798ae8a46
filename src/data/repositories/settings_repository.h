#pragma once

#include "data/local/daos/settings_dao.h"
#include "data/models/app_settings.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qm {

// Turns the settings table into an AppSettings record and back, and gives raw access to the other
// keys of the same table (timer state, sync cursors, the cached user), which load and save never touch.
class SettingsRepository final : public QObject {
  Q_OBJECT
 public:
  explicit SettingsRepository(SettingsDao dao, QObject* parent = nullptr);

  // Reads every field's key and the legacy complete-mode key, one after another. Unreadable texts
  // fall back to defaults; only a failing store call fails the load.
  QCoro::Task<AppSettings> load();
  // Writes every field, changed or not, one upsert per key in record order. There is no
  // transaction: a failure part-way leaves the earlier keys written.
  QCoro::Task<> save(AppSettings settings);
  // Writes only the fields whose stored text differs between `before` and `after`, one upsert per
  // key in record order; nothing (and no `writes`) when none differs. A caller that edits a record it
  // read earlier saves with this, so a field the store changed meanwhile (a one-time migration's
  // flag, say) is never written back with the value the caller happened to hold.
  QCoro::Task<> saveChanges(AppSettings before, AppSettings after);
  QCoro::Task<std::optional<QString>> getString(QString key);
  QCoro::Task<> setString(QString key, QString value);

 Q_SIGNALS:
  // After a save or setString has reached the store.
  void writes();

 private:
  void emitWrites();

  SettingsDao dao_;
};

}  // namespace qm
