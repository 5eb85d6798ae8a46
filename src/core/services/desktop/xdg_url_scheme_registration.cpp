#include "core/services/desktop/xdg_url_scheme_registration.h"

#include "base/log.h"
#include "core/services/desktop/xdg_files.h"
#include "core/services/desktop_entry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace qm {
namespace {

const QString kSkipped = QStringLiteral("Protocol registration skipped: ");

bool startDetached(const QString& program, const QStringList& arguments) {
  const QString found = QStandardPaths::findExecutable(program);
  if (found.isEmpty()) return false;
  return QProcess::startDetached(found, arguments);
}

}  // namespace

XdgUrlSchemeRegistration::XdgUrlSchemeRegistration(QString executablePath, QString dataHome, CommandRunner runner,
                                                   QStringList arguments)
    : executablePath_(std::move(executablePath)),
      arguments_(std::move(arguments)),
      dataHome_(std::move(dataHome)),
      runner_(std::move(runner)) {
  if (!runner_) runner_ = startDetached;
}

bool XdgUrlSchemeRegistration::isDefaultHandler() const {
  QFile list(xdgConfigHome() + QStringLiteral("/mimeapps.list"));
  if (!list.open(QIODevice::ReadOnly)) return false;
  return mimeAppsDefaultIs(QString::fromUtf8(list.readAll()), schemeHandlerMimeType(), schemeHandlerDesktopId());
}

QString XdgUrlSchemeRegistration::entryPath() const {
  return schemeHandlerEntryPath(dataHome_.isEmpty() ? xdgDataHome() : dataHome_);
}

void XdgUrlSchemeRegistration::registerScheme() {
  const auto text = schemeHandlerEntryText(executablePath_, arguments_);
  if (!text) {
    log::debug(kSkipped + QStringLiteral("unusable command ") + (QStringList{executablePath_} + arguments_).join(QLatin1Char(' ')));
    return;
  }
  const QString path = entryPath();
  bool changed = false;
  if (const QString error = writeTextFileIfChanged(path, *text, &changed); !error.isEmpty()) {
    log::debug(kSkipped + error);
    return;
  }
  // Already the default with this very launcher: the tools would write the same line again, at the
  // cost of a dozen short-lived processes on every start.
  if (!changed && isDefaultHandler()) return;
  if (!runner_(QStringLiteral("xdg-mime"),
               {QStringLiteral("default"), schemeHandlerDesktopId(), schemeHandlerMimeType()})) {
    log::debug(kSkipped + QStringLiteral("xdg-mime could not be run"));
    return;
  }
  // Refreshes the MIME cache of the folder when the tool is there; the default above is what counts.
  runner_(QStringLiteral("update-desktop-database"), {QFileInfo(path).absolutePath()});
}

}  // namespace qm
