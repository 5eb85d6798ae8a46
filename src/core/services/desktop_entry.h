#pragma once

// Freedesktop launcher files written for the current user: the launch-at-login entry and the
// handler of quillmere:// links. Pure text and path functions, so tests check them without touching
// a home folder.

#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or relative (as the XDG rules say).
QString xdgConfigHome();
// $XDG_DATA_HOME, or ~/.local/share likewise.
QString xdgDataHome();

// <config home>/autostart/quillmere.desktop
QString autostartEntryPath(const QString& configHome);
// <data home>/applications/quillmere-url-handler.desktop
QString schemeHandlerEntryPath(const QString& dataHome);
// File name of the link handler, as xdg-mime wants it.
QString schemeHandlerDesktopId();
// "x-scheme-handler/quillmere"
QString schemeHandlerMimeType();
// Whether a mimeapps.list text names `desktopId` first among the defaults for `mimeType` (what
// `xdg-mime default` writes into the "[Default Applications]" group).
bool mimeAppsDefaultIs(const QString& mimeAppsText, const QString& mimeType, const QString& desktopId);

// One argument of an Exec line: quoted, with the characters the launcher rules reserve escaped, a
// literal "%" doubled, and the whole escaped once more as a desktop-file string. Absent for a text no
// launcher can carry (a line break or other control character), so nothing broken is written.
std::optional<QString> desktopExecArgument(const QString& argument);

// The Exec command of `executablePath` with `arguments`, each one quoted as above; absent when any
// of them cannot be carried.
std::optional<QString> desktopExecLine(const QString& executablePath, const QStringList& arguments);

// The launch-at-login entry starting `executablePath` with `arguments` (a non-default
// "--data-dir DIR"); absent when they cannot be written.
std::optional<QString> autostartEntryText(const QString& executablePath, const QStringList& arguments = {});
// The hidden launcher that opens quillmere:// links with `executablePath` and `arguments`; absent
// likewise.
std::optional<QString> schemeHandlerEntryText(const QString& executablePath, const QStringList& arguments = {});

}  // namespace qm
