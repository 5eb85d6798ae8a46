#pragma once

// quillmere:// links on Linux desktops: a hidden launcher with MimeType=x-scheme-handler/quillmere in
// <data home>/applications, made the default handler with xdg-mime. Checked on every start against the
// current executable, so a moved build keeps opening links; the tools run only when something changed.

#include "core/services/autostart.h"

#include <QStringList>

#include <functional>

namespace qm {

class XdgUrlSchemeRegistration final : public UrlSchemeRegistration {
 public:
  // Starts `program` with `arguments` (no shell) without waiting; false when it cannot be started.
  using CommandRunner = std::function<bool(const QString& program, const QStringList& arguments)>;

  // `dataHome` empty: $XDG_DATA_HOME or ~/.local/share. `runner` empty: look the program up on PATH
  // and start it detached. `arguments` come before the link (a non-default "--data-dir DIR").
  explicit XdgUrlSchemeRegistration(QString executablePath, QString dataHome = {}, CommandRunner runner = {},
                                    QStringList arguments = {});

  // Logs "Protocol registration skipped: " and the reason on failure (a missing xdg-mime included).
  void registerScheme() override;

  QString entryPath() const;

 private:
  // The user's mimeapps.list already names our launcher as the default for the scheme.
  bool isDefaultHandler() const;

  QString executablePath_;
  QStringList arguments_;
  QString dataHome_;
  CommandRunner runner_;
};

}  // namespace qm
