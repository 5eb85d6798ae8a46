/*
 * Builds the paths and texts of the freedesktop launchers and reads the default-handler choice
 * back from mimeapps.list. desktopExecArgument quotes one argument, desktopExecLine joins the
 * quoted executable and arguments, and the two entry-text functions put that line after the shared
 * header. Any part that cannot be quoted makes the whole text absent. The XDG folder functions
 * read the environment on every call.
 */
#include "core/services/desktop_entry.h"

#include "core/services/desktop_identity.h"

#include <QDir>
#include <QtGlobal>

namespace qm {
namespace {

// The variable is used only when it is set and absolute; otherwise the result is home plus the
// fallback, so a relative XDG_DATA_HOME gives <home>/.local/share. Both results are passed through
// cleanPath.
QString xdgHome(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallback);
}

// Entry lines shared by both launchers.
QString entryHead() {
  // Both launchers share this text, so any edit here makes the next start rewrite the autostart
  // file and the link handler alike.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Version=1.4\n"
             "Name=Quillmere\n"
             "Comment=To-do list and pomodoro timer\n"
             "Comment[zh_CN]=待办清单与番茄钟\n"
             "Icon=%1\n"
             "Terminal=false\n")
      .arg(desktop::appId());
}

}  // namespace

QString xdgConfigHome() {
  return xdgHome("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString xdgDataHome() {
  return xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString autostartEntryPath(const QString& configHome) {
  return configHome + QStringLiteral("/autostart/quillmere.desktop");
}

QString schemeHandlerDesktopId() {
  return QStringLiteral("quillmere-url-handler.desktop");
}

QString schemeHandlerEntryPath(const QString& dataHome) {
  return dataHome + QStringLiteral("/applications/") + schemeHandlerDesktopId();
}

QString schemeHandlerMimeType() {
  return QStringLiteral("x-scheme-handler/") + desktop::urlScheme();
}

// Group headers turn the scan on only inside [Default Applications], and keys are compared after
// trimming. The first line for the type decides, using only its first listed id:
// "x-scheme-handler/quillmere=quillmere-url-handler.desktop;other.desktop;" matches, while the
// same line with other.desktop first does not.
bool mimeAppsDefaultIs(const QString& mimeAppsText, const QString& mimeType, const QString& desktopId) {
  bool inDefaults = false;
  for (const QString& raw : mimeAppsText.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inDefaults = line == QLatin1String("[Default Applications]");
      continue;
    }
    if (!inDefaults) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed() != mimeType) continue;
    // A later line for the same type is ignored by readers too.
    return line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed() == desktopId;
  }
  // An empty text, or no line for the type in the defaults group, gives false.
  return false;
}

std::optional<QString> desktopExecArgument(const QString& argument) {
  // An empty argument is refused too, so the executable path must not be empty.
  if (argument.isEmpty()) return std::nullopt;
  QString quoted;
  quoted.reserve(argument.size() + 8);
  for (const QChar c : argument) {
    // Any control character, a tab or line break included, refuses the whole argument.
    if (c.category() == QChar::Other_Control) return std::nullopt;
    // Inside double quotes the launcher rules reserve these four.
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    // A lone "%" would be read as a field code.
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  // The Exec value is itself a string value, where a backslash is written doubled.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::optional<QString> desktopExecLine(const QString& executablePath, const QStringList& arguments) {
  std::optional<QString> line = desktopExecArgument(executablePath);
  for (const QString& argument : arguments) {
    const auto quoted = desktopExecArgument(argument);
    // When arguments follow, a refused executable is caught here; with no arguments, the absent
    // line is returned below.
    if (!line || !quoted) return std::nullopt;
    *line += QLatin1Char(' ') + *quoted;
  }
  return line;
}

std::optional<QString> autostartEntryText(const QString& executablePath, const QStringList& arguments) {
  const auto exec = desktopExecLine(executablePath, arguments);
  if (!exec) return std::nullopt;
  // X-GNOME-Autostart-enabled=true marks the entry as switched on for GNOME sessions.
  return entryHead() + QStringLiteral("Exec=") + *exec + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
}

std::optional<QString> schemeHandlerEntryText(const QString& executablePath, const QStringList& arguments) {
  const auto exec = desktopExecLine(executablePath, arguments);
  if (!exec) return std::nullopt;
  // The %u field code follows the arguments, so the link is placed last on the command line.
  // NoDisplay keeps the launcher out of menus, and the MimeType list ends with its separator.
  return entryHead() + QStringLiteral("Exec=") + *exec + QStringLiteral(" %u\nNoDisplay=true\nMimeType=") +
         schemeHandlerMimeType() + QStringLiteral(";\n");
}

}  // namespace qm
