/*
 * Turns a failed store operation into a sentence for the user. The exception's dynamic type picks
 * a StoreErrorKind, and each kind picks one string from the AppLocalizations table. The
 * exception_ptr overload rethrows so that it reaches the same mapping.
 */
#include "core/store_error_text.h"

#include "base/log.h"
#include "data/local/store_error.h"
#include "l10n/app_localizations.h"

#include <QDir>

namespace qm {

QString storeErrorText(const std::exception& error, const AppLocalizations& strings) {
  log::debug(QStringLiteral("Store error shown: ") + QString::fromUtf8(error.what()));
  // When the cast gives null, the error is not a StoreError and is treated as
  // StoreErrorKind::failed, so the switch breaks to the fallback text below.
  const auto* store = dynamic_cast<const StoreError*>(&error);
  switch (store ? store->kind() : StoreErrorKind::failed) {
    case StoreErrorKind::locked:
      return strings.storeErrorLocked();
    case StoreErrorKind::readOnly:
      return strings.storeErrorReadOnly();
    case StoreErrorKind::damaged:
      // Name the file: the user has to find it to run the check on it or restore a backup.
      if (const auto* damaged = dynamic_cast<const StoreDamagedError*>(&error); damaged && !damaged->path().isEmpty())
        return strings.storeErrorDamaged() + QLatin1Char('\n') + QDir::toNativeSeparators(damaged->path());
      // A damaged-kind error that is not a StoreDamagedError, or one with an empty path, gets the
      // text without a file name.
      return strings.storeErrorDamaged();
    case StoreErrorKind::notOurs:
      return strings.storeErrorNotOurs();
    case StoreErrorKind::unreachable:
      return strings.storeErrorUnreachable();
    case StoreErrorKind::diskFull:
      return strings.storeErrorDiskFull();
    case StoreErrorKind::invalid:
      return strings.storeErrorInvalid();
    case StoreErrorKind::failed:
      break;
  }
  return strings.storeErrorFailed();
}

// Rethrowing is the only way to look inside an exception_ptr; anything thrown that does not derive
// from std::exception reads as a failed store.
QString storeErrorText(const std::exception_ptr& error, const AppLocalizations& strings) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return storeErrorText(e, strings);
  } catch (...) {
    return strings.storeErrorFailed();
  }
}

}  // namespace qm
