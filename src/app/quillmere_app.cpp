/*
 * Builds the main window and keeps its theme and language in step with the settings. The
 * constructor picks or creates a theme controller and applies the stored theme (without animation)
 * and the language before the shell exists. It then wires quit, logout, locale and settings
 * signals, and later settings changes re-apply the theme with animation. showWindow comes after
 * construction: it retranslates the shell and lets the geometry keeper place and show it. The
 * destructor saves the geometry before deleting the shell, then removes any Qt translator it
 * installed.
 */
#include "app/quillmere_app.h"

#include "app/window_geometry_keeper.h"
#include "base/log.h"
#include "core/registry.h"
#include "core/services/desktop/single_instance.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qm {

QuillmereApp::QuillmereApp(Registry& registry, ShellServices services, ThemeController* theme, QObject* parent)
    : QObject(parent), registry_(registry), theme_(theme) {
  // With no controller passed in, ownTheme_ owns one for the app's lifetime and theme_ points at
  // it, so theme_ is never null after this.
  if (!theme_) {
    ownTheme_ = std::make_unique<ThemeController>();
    theme_ = ownTheme_.get();
  }
  // Theme and language are set before MainShell is built, so the shell is created under both.
  applyThemeMode(false);
  applyLanguage();
  shell_ = new MainShell(registry_, *theme_, services);
  // The shell is deleted explicitly in the destructor; closing it only hides it.
  shell_->setAttribute(Qt::WA_DeleteOnClose, false);
  geometry_ = new WindowGeometryKeeper(shell_, registry_.config().dataDir, this);
  // Queued, so the quit runs once control is back in the event loop rather than inside the shell's
  // signal.
  connect(shell_, &MainShell::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // Logging out closes every window; a window that only hides would hold the session up.
  connect(qApp, &QGuiApplication::commitDataRequest, shell_, &MainShell::quit);
  // applyLanguage returns early when the mapped locale name is unchanged, so repeated signals cost
  // little.
  connect(&registry_, &Registry::localeChanged, this, &QuillmereApp::applyLanguage);
  // Every settings change lands here; applyThemeMode with animate true calls setMode only when the
  // mode really differs.
  connect(&registry_.settingsProvider(), &SettingsNotifier::changed, this, [this] { applyThemeMode(true); });
}

QuillmereApp::~QuillmereApp() {
  // Saved first: window_ in the keeper is a QPointer and would read as null once the shell is
  // gone, and nothing would be saved.
  geometry_->saveNow();
  // shell_ is a QPointer, so if the shell was already destroyed this deletes null, which does
  // nothing.
  delete shell_.data();
  if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
}

// Only the exact code "zh" maps to Chinese; "zh_TW", "fr" or an empty code all give "en_US".
QString QuillmereApp::windowLocaleName(const QString& code) {
  return code == QLatin1String("zh") ? QStringLiteral("zh_CN") : QStringLiteral("en_US");
}

void QuillmereApp::applyThemeMode(bool animate) {
  std::optional<AppSettings> s;
  // A failing read is swallowed; s stays empty and the fallback below applies.
  try {
    s = registry_.settingsProvider().state().read();
  } catch (...) {
  }
  // "system" while the settings are absent.
  const QString mode = s ? themeModeName(s->themeMode) : QStringLiteral("system");
  // With animate false (the constructor) setMode always runs to force the initial mode; with
  // animate true a change that leaves the mode as it was does nothing.
  if (mode != theme_->mode() || !animate) theme_->setMode(mode, animate);
}

void QuillmereApp::applyLanguage() {
  const QString name = windowLocaleName(registry_.localeProvider());
  // language_ starts empty, so the first call always goes on.
  if (name == language_) return;
  language_ = name;
  const QLocale locale(name);
  QLocale::setDefault(locale);
  // The previous translator is removed before a new one is tried, so at most one qtbase translator
  // is installed at a time.
  if (qtTranslator_) {
    QCoreApplication::removeTranslator(qtTranslator_.get());
    qtTranslator_.reset();
  }
  // Cleared here so that English, or a failed load below, leaves it false.
  toolkitTranslated_ = false;
  // English is Qt's own language; other languages come from the system's Qt translations.
  if (locale.language() != QLocale::English) {
    auto translator = std::make_unique<QTranslator>();
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
      QCoreApplication::installTranslator(translator.get());
      // The translator is kept only after it is installed; on a failed load it is destroyed at the
      // end of this scope.
      qtTranslator_ = std::move(translator);
      toolkitTranslated_ = true;
    } else {
      log::debug(QStringLiteral("Qt translations for %1 not found in %2").arg(name, dir));
    }
  }
}

void QuillmereApp::listenToLaterLaunches(InstanceServer& server) {
  // A plain relaunch and a link both just raise the window; the link itself is not handled here.
  connect(&server, &InstanceServer::showRequested, shell_, &MainShell::bringToFront);
  connect(&server, &InstanceServer::linkReceived, shell_, &MainShell::bringToFront);
}

void QuillmereApp::showWindow() {
  // Retranslated before showing, so the first frame already carries the current language's texts.
  shell_->retranslate();
  geometry_->showWindow();
}

}  // namespace qm
