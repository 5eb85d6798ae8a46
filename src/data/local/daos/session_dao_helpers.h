#pragma once

// Helpers shared by the session and attribution query objects.

#include "data/local/records.h"
#include "data/local/sql.h"
#include "data/local/store_error.h"

#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <cstring>
#include <utility>

namespace qm::session_dao {

using sql::guarded;

// An update may leave columns out, but may not empty a column the table needs: rejected before any
// SQL runs, naming the columns.
template <typename Record>
void rejectEmptiedRequired(const BoundColumns& cols) {
  QStringList emptied;
  for (const auto& col : cols) {
    if (!std::holds_alternative<std::nullptr_t>(col.value)) continue;
    for (const auto& spec : Record::columns()) {
      if (spec.required && std::strcmp(spec.name, col.name) == 0) emptied << QString::fromLatin1(col.name);
    }
  }
  if (!emptied.isEmpty()) {
    throw ValidationError(emptied.first(),
                          QStringLiteral("Cannot write %1: required column(s) %2 cannot be empty")
                              .arg(QString::fromLatin1(Record::table), emptied.join(QStringLiteral(", "))));
  }
}

}  // namespace qm::session_dao
