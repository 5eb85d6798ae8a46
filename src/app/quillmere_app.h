#pragma once

#include "app/main_shell.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QTranslator;

namespace qm {

class InstanceServer;
class WindowGeometryKeeper;

class Registry;
class ThemeController;

// The root of the user interface: the theme (following settings.themeMode), the language of the
// application's texts and of Qt's own controls (following settings.locale), and the main window.
class QuillmereApp final : public QObject {
  Q_OBJECT
 public:
  // `theme` may be null: the application makes its own controller.
  QuillmereApp(Registry& registry, ShellServices services, ThemeController* theme = nullptr, QObject* parent = nullptr);
  ~QuillmereApp() override;

  MainShell* shell() const { return shell_; }
  ThemeController& theme() const { return *theme_; }

  // The window step of start-up: titled in the current language and shown where it was on this
  // screen setup, or on a first start at 360 × 700 logical pixels (at least 300 × 500), shrunk to
  // fit the screen and centred on it (WindowGeometryKeeper).
  void showWindow();
  // A later launch of Quillmere (a plain start or a link) brings the window to the front; its link is
  // routed through the link source the server feeds.
  void listenToLaterLaunches(InstanceServer& server);

  // The locale of the window: "zh_CN" for the stored "zh", otherwise "en_US".
  static QString windowLocaleName(const QString& code);
  // Whether Qt's own translations for `code` were found and installed.
  bool hasToolkitTranslations() const { return toolkitTranslated_; }

 private:
  void applyLanguage();
  void applyThemeMode(bool animate);

  Registry& registry_;
  std::unique_ptr<ThemeController> ownTheme_;
  ThemeController* theme_;
  QPointer<MainShell> shell_;
  WindowGeometryKeeper* geometry_ = nullptr;
  std::unique_ptr<QTranslator> qtTranslator_;
  QString language_;
  bool toolkitTranslated_ = false;
};

}  // namespace qm
