#pragma once

#include <QByteArray>
#include <QList>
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

// Why the raw bytes of the program's arguments (argv without the program name) or of
// QUILLMERE_DATA_DIR name no usable data folder: Qt names files in UTF-8, so a folder name that is
// not UTF-8 would silently become another folder (with U+FFFD in its name). Empty when usable.
QString dataDirEncodingError(const QList<QByteArray>& arguments, const QByteArray& environment);

// What launchers written for this user (launch at login, the link handler) pass so that they open
// `dataDir`: nothing for the default folder, else "--data-dir" and the folder.
QStringList launcherDataDirArguments(const QString& dataDir);

}  // namespace qm
