/*
 * Wires one device's store: the database sits in a fresh folder, and each repository is built over
 * that database. Members are initialised in declaration order, so db and reminders already exist
 * when the repositories use them.
 */
#include "support/sync_store.h"

namespace qm::test {

SyncStore::SyncStore(AuthService& auth, const Clock& clock)
    : db(dir.file(QString::fromLatin1(AppDatabase::fileName)), clock),
      tasks(db, auth, reminders),
      sessions(db, auth),
      attributions(db, auth),
      settings(SettingsDao(db)),
      profiles(ProfileDao(db), clock) {}

}  // namespace qm::test
