#pragma once

// Launch at login, kept in line with the `autostart` setting. On Linux an XDG autostart file, on
// Windows the Run and StartupApproved values of the current user.

#include <QString>

namespace qm {

class AutostartService {
 public:
  virtual ~AutostartService() = default;
  // Records the launcher: the application name and the executable's resolved path.
  virtual void init(const QString& appName, const QString& executablePath) = 0;
  // Adds (true) or removes (false) the launch-at-login entry. Never raises: a failure is logged as
  // "Autostart sync skipped: " and the error.
  virtual void sync(bool enabled) = 0;
  // Whether the entry is present now.
  virtual bool isEnabled() const = 0;
};

// Registration of the quillmere:// scheme for the current user, rewritten on every start so a moved
// installation keeps working. Synchronous; never raises (failures are logged).
class UrlSchemeRegistration {
 public:
  virtual ~UrlSchemeRegistration() = default;
  virtual void registerScheme() = 0;
};

}  // namespace qm
