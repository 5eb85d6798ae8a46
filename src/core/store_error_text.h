#pragma once

// What a screen says about a failed store operation: the kind of a StoreError in the words of the
// active string table. SQLite's own (English) words never reach the user; they go to the debug log.

#include <QString>

#include <exception>

namespace qm {

class AppLocalizations;

// The text for this failure in `strings`' language; any other error reads as a failed store.
QString storeErrorText(const std::exception& error, const AppLocalizations& strings);
QString storeErrorText(const std::exception_ptr& error, const AppLocalizations& strings);

}  // namespace qm
