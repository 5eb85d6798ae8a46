#include "base/log.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainterPath>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleFactory>
#include <QVariantAnimation>

namespace qm {
namespace {

constexpr int kBlendMs = 200;

// Fusion with rounded popups. Menus and tooltips get a transparent window where the platform composites
// one; X11 may run without a compositor (transparent corners would turn black), so there the window is
// cut to the rounded shape instead.
class AppStyle final : public QProxyStyle {
 public:
  AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void polish(QWidget* w) override {
    QProxyStyle::polish(w);
    const bool tooltip = w->inherits("QTipLabel");
    if (!qobject_cast<QMenu*>(w) && !tooltip) return;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      w->installEventFilter(this);
    } else {
      w->setAttribute(Qt::WA_TranslucentBackground);
      w->setWindowFlag(Qt::NoDropShadowWindowHint, !tooltip);
    }
  }

  void unpolish(QWidget* w) override {
    w->removeEventFilter(this);
    QProxyStyle::unpolish(w);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      auto* w = static_cast<QWidget*>(watched);
      const qreal radius = w->inherits("QTipLabel") ? 6 : 8;
      QPainterPath path;
      path.addRoundedRect(QRectF(w->rect()), radius, radius);
      w->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    return QProxyStyle::eventFilter(watched, event);
  }
};

}  // namespace

ThemeController::ThemeController(std::unique_ptr<SystemColorScheme> system, QObject* parent)
    : QObject(parent), system_(system ? std::move(system) : createDesktopColorScheme()) {
  installAppFonts();
  theme_ = buildAppTheme(resolve());
  palette_ = theme_.appPalette;
  from_ = palette_;
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kBlendMs);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    palette_ = AppPalette::lerp(from_, theme_.appPalette, value.toDouble());
    Q_EMIT paletteChanged();
  });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    palette_ = theme_.appPalette;
    Q_EMIT paletteChanged();
  });
  connect(system_.get(), &SystemColorScheme::changed, this, [this] {
    if (mode_ == QLatin1String("system")) update(true);
  });
}

ThemeController::~ThemeController() = default;

void ThemeController::setMode(const QString& mode, bool animate) {
  const bool known = mode == QLatin1String("light") || mode == QLatin1String("dark") || mode == QLatin1String("system");
  mode_ = known ? mode : QStringLiteral("system");
  update(animate && applied_);
}

bool ThemeController::isAnimating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

Brightness ThemeController::resolve() const {
  if (mode_ == QLatin1String("dark")) return Brightness::Dark;
  if (mode_ == QLatin1String("light")) return Brightness::Light;
  return system_->preferred().value_or(Brightness::Light);
}

void ThemeController::update(bool animate) {
  const Brightness target = resolve();
  const bool changed = target != theme_.brightness;
  if (changed) theme_ = buildAppTheme(target);
  if (changed || !applied_) apply();
  applied_ = true;
  if (!changed) return;

  animation_->stop();
  if (animate) {
    from_ = palette_;
    animation_->start();
  } else {
    palette_ = theme_.appPalette;
    Q_EMIT paletteChanged();
  }
  Q_EMIT themeChanged();
}

void ThemeController::apply() {
  if (!applyToApplication_) return;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  // The style sheet wraps whatever style is set, so remember on the application that ours is in.
  if (!app->property("qmAppStyle").toBool()) {
    QApplication::setStyle(new AppStyle);
    app->setProperty("qmAppStyle", true);
  }
  QApplication::setFont(appFont(TextStyle::BodyMedium));
  QApplication::setPalette(theme_.palette);
  app->setStyleSheet(theme_.styleSheet);
}

}  // namespace qm
