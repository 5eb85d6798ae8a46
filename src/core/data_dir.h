#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// Where the store lives: `--data-dir DIR` on the command line, else QUILLMERE_DATA_DIR, else the
// per-user application-data folder of "Quillmere". The folder is not created here.
QString resolveDataDir(const QStringList& args);

// Removes "--data-dir DIR" / "--data-dir=DIR" from args; returns false (with `error` set) when the
// option has no value.
bool takeDataDirOption(QStringList& args, QString& dataDir, QString& error);

QString databasePath(const QString& dataDir);

}  // namespace qm
