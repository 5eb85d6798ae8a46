#include "base/log.h"
#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "core/widgets/focus_rings.h"
#include "core/widgets/rounded_window.h"
#include "core/widgets/wheel_guard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantAnimation>

namespace qm {
namespace {

constexpr int kBlendMs = 200;

void paintChevron(QPainter& p, const QRectF& box, const QColor& colour, bool down) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = box.center();
  const double w = 4.5, h = down ? 2.5 : -2.5;
  QPen pen(colour, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.drawPolyline(QPolygonF{QPointF(c.x() - w, c.y() - h), QPointF(c.x(), c.y() + h), QPointF(c.x() + w, c.y() - h)});
  p.restore();
}

bool isSwitch(const QWidget* w) {
  return w && w->property("variant").toString() == QLatin1String("switch");
}

// Fusion with rounded menus and tooltips, and check boxes, radio buttons, switches and arrows drawn in
// the theme's colours (style sheets cannot draw them without image files).
class AppStyle final : public QProxyStyle {
 public:
  AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  void polish(QWidget* w) override {
    QProxyStyle::polish(w);
    if (auto* view = qobject_cast<QListView*>(w)) {
      // A list shown as a window of its own (path suggestions) draws the surface, never the
      // transparent page background of lists inside pages (black on a window).
      if (view->isWindow() && !view->property("popup").toBool()) {
        view->setProperty("popup", true);
        makeRoundedWindow(view, 8);
      }
      // Rows laid out before the style sheet reached the view keep their old heights and overlap.
      QTimer::singleShot(0, view, [view] { view->doItemsLayout(); });
    } else if (qobject_cast<QMenu*>(w) || w->inherits("QComboBoxPrivateContainer")) {
      // A drop-down's list sits in a frame of its own: rounded like the list, not a square around it.
      makeRoundedWindow(w, 8);
    } else if (w->inherits("QTipLabel")) {
      makeRoundedWindow(w, 6);
    }
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_IndicatorWidth:
        return isSwitch(widget) ? 36 : 18;
      case PM_IndicatorHeight:
        return isSwitch(widget) ? 20 : 18;
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
        return 18;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override {
    switch (element) {
      case PE_IndicatorCheckBox:
        isSwitch(widget) ? drawSwitch(option, p) : drawCheckBox(option, p);
        return;
      case PE_IndicatorRadioButton:
        drawRadio(option, p);
        return;
      case PE_IndicatorArrowDown:
      case PE_IndicatorArrowUp:
        drawChevron(option, p, element == PE_IndicatorArrowDown);
        return;
      default:
        QProxyStyle::drawPrimitive(element, option, p, widget);
    }
  }

 private:
  static QColor faded(QColor c, const QStyleOption* o) {
    if (!(o->state & State_Enabled)) c.setAlphaF(c.alphaF() * 0.38);
    return c;
  }

  static void drawCheckBox(const QStyleOption* o, QPainter* p) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(o->rect).adjusted(1, 1, -1, -1);
    const bool on = o->state & (State_On | State_NoChange);
    const QColor accent = faded(o->palette.color(QPalette::Highlight), o);
    if (on) {
      p->setPen(Qt::NoPen);
      p->setBrush(accent);
      p->drawRoundedRect(r, 4, 4);
      QPen mark(faded(o->palette.color(QPalette::HighlightedText), o), 2);
      mark.setCapStyle(Qt::RoundCap);
      mark.setJoinStyle(Qt::RoundJoin);
      p->setPen(mark);
      if (o->state & State_NoChange) {
        p->drawLine(QPointF(r.left() + 4, r.center().y()), QPointF(r.right() - 4, r.center().y()));
      } else {
        const QPolygonF tick{QPointF(r.left() + 0.22 * r.width(), r.top() + 0.52 * r.height()),
                             QPointF(r.left() + 0.42 * r.width(), r.top() + 0.72 * r.height()),
                             QPointF(r.left() + 0.78 * r.width(), r.top() + 0.30 * r.height())};
        p->drawPolyline(tick);
      }
    } else {
      p->setBrush(Qt::NoBrush);
      p->setPen(QPen(faded(o->palette.color(QPalette::Dark), o), 2));
      p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    p->restore();
  }

  static void drawSwitch(const QStyleOption* o, QPainter* p) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(o->rect).adjusted(1, 1, -1, -1);
    const bool on = o->state & State_On;
    const double radius = r.height() / 2;
    p->setPen(Qt::NoPen);
    p->setBrush(faded(on ? o->palette.color(QPalette::Highlight) : o->palette.color(QPalette::Mid), o));
    p->drawRoundedRect(r, radius, radius);
    const double knob = radius - 3;
    const QPointF centre(on ? r.right() - radius : r.left() + radius, r.center().y());
    p->setBrush(faded(on ? o->palette.color(QPalette::HighlightedText) : o->palette.color(QPalette::Base), o));
    p->drawEllipse(centre, knob, knob);
    p->restore();
  }

  static void drawRadio(const QStyleOption* o, QPainter* p) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(o->rect).adjusted(2, 2, -2, -2);
    const bool on = o->state & State_On;
    const QColor ring = faded(on ? o->palette.color(QPalette::Highlight) : o->palette.color(QPalette::Dark), o);
    p->setPen(QPen(ring, 2));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(r);
    if (on) {
      p->setPen(Qt::NoPen);
      p->setBrush(ring);
      p->drawEllipse(r.center(), r.width() / 4, r.height() / 4);
    }
    p->restore();
  }

  static void drawChevron(const QStyleOption* o, QPainter* p, bool down) {
    paintChevron(*p, QRectF(o->rect), faded(o->palette.color(QPalette::Dark), o), down);
  }
};

}  // namespace

ThemeController::ThemeController(std::unique_ptr<SystemColorScheme> system, QObject* parent)
    : QObject(parent), system_(system ? std::move(system) : createDesktopColorScheme()) {
  installAppFonts();
  installFocusRings();
  installWheelGuard();
  // The desktop is asked from the first setMode on, when the saved mode is known.
  theme_ = buildAppTheme(Brightness::Light);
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
  update(animate);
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
  // The first application is instant: there is nothing on screen to blend from.
  animate = animate && applied_;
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
  app->setStyleSheet(theme_.styleSheet + comboArrowRules());
}

namespace {

// Renders the chevron of `colour` as `base`.png and `base`@2x.png unless both are there already.
bool ensureChevronFiles(const QString& base, const QColor& colour) {
  for (const int scale : {1, 2}) {
    const QString file = base + (scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png"));
    if (QFile::exists(file)) continue;
    QImage image(12 * scale, 12 * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintChevron(p, QRectF(0, 0, 12, 12), colour, true);
    p.end();
    // Written whole or not at all: another Quillmere process may be reading the same file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) return false;
  }
  return true;
}

}  // namespace

// A style sheet that styles a combo box's or a date field's box draws its arrow only from an image file
// (otherwise it falls back to a bevelled button), so the chevron is rendered once per colour into the
// user's cache folder, where later starts find it (encoding it costs milliseconds of every start otherwise); a
// private temporary folder stands in when the cache cannot be written.
QString ThemeController::comboArrowRules() {
  const QColor colour = theme_.onSurfaceVariant;
  const QString name = QStringLiteral("chevron-v1-") + colour.name().mid(1);
  const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  QString base;
  if (!cacheDir.isEmpty() && QDir().mkpath(cacheDir + QStringLiteral("/theme"))) {
    base = cacheDir + QStringLiteral("/theme/") + name;
    if (!ensureChevronFiles(base, colour)) base.clear();
  }
  if (base.isEmpty()) {
    if (!imageDir_) imageDir_ = std::make_unique<QTemporaryDir>();
    if (!imageDir_->isValid()) return {};
    base = imageDir_->filePath(name);
    if (!ensureChevronFiles(base, colour)) return {};
  }
  return QStringLiteral(
             "\nQComboBox::drop-down, QDateTimeEdit::drop-down { border: none; width: 30px; }"
             "\nQComboBox::down-arrow, QDateTimeEdit::down-arrow"
             " { image: url(\"%1.png\"); width: 12px; height: 12px; }\n")
      .arg(base);
}

}  // namespace qm
