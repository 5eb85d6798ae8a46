/*
 * Shows an empty-state page for tasks or for history: a round tinted badge with a painted icon, a
 * title and a muted body text in a centred column. The texts follow the strings provider's locale
 * (Chinese for "zh", English otherwise), and the colours follow the theme palette. The constructor
 * connects localeChanged to retranslate and paletteChanged to recolor, then calls both once so the
 * page starts filled in.
 */
#include "app/placeholder_page.h"

#include "core/registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qm {
namespace {

// The icon on a soft round tint.
class IconBadge final : public QWidget {
 public:
  // Fixed at 112 pixels so that the 56-pixel icon drawn at 28, 28 sits in the middle: (112 − 56) /
  // 2 = 28.
  IconBadge(PaintedIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(112, 112); }
  // An unchanged tint skips the repaint.
  void setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint_);
    // The circle is inset by one pixel so its antialiased edge is not cut off at the widget
    // border.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    paintIcon(p, icon_, QRectF(28, 28, 56, 56));
  }

 private:
  PaintedIcon icon_;
  QColor tint_;
};

}  // namespace

PlaceholderPage::PlaceholderPage(Kind kind, Registry& registry, ThemeController& theme, QWidget* parent)
    : QWidget(parent), kind_(kind), registry_(registry), theme_(theme) {
  setObjectName(kind == Kind::Tasks ? QStringLiteral("tasksPage") : QStringLiteral("historyPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 24, 32, 24);
  column->setSpacing(0);
  badge_ = new IconBadge(kind == Kind::Tasks ? PaintedIcon::Potato : PaintedIcon::Basket, this);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("placeholderTitle"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  setTextStyle(title_, TextStyle::TitleLarge);
  body_ = new QLabel(this);
  body_->setObjectName(QStringLiteral("placeholderBody"));
  body_->setAlignment(Qt::AlignCenter);
  body_->setWordWrap(true);
  setTextStyle(body_, TextStyle::BodyMedium);
  // The stretches of 2 above and 3 below place the content a little above the middle.
  column->addStretch(2);
  column->addWidget(badge_, 0, Qt::AlignHCenter);
  column->addSpacing(22);
  column->addWidget(title_);
  column->addSpacing(8);
  column->addWidget(body_);
  column->addStretch(3);
  connect(&registry_, &Registry::localeChanged, this, &PlaceholderPage::retranslate);
  connect(&theme_, &ThemeController::paletteChanged, this, &PlaceholderPage::recolor);
  retranslate();
  recolor();
}

QString PlaceholderPage::title() const {
  return title_->text();
}

void PlaceholderPage::retranslate() {
  // Only the exact locale name "zh" selects Chinese; any other locale gets English.
  const bool zh = registry_.stringsProvider()->localeName() == QLatin1String("zh");
  if (kind_ == Kind::Tasks) {
    title_->setText(zh ? QStringLiteral("土豆田还空着") : QStringLiteral("The potato field is empty"));
    body_->setText(zh ? QStringLiteral("在这里种下要做的事，一个番茄一个番茄地完成它们。")
                      : QStringLiteral("Plant what you want to get done here, and grow it one tomato at a time."));
  } else {
    title_->setText(zh ? QStringLiteral("仓库还空着") : QStringLiteral("The warehouse is still empty"));
    body_->setText(zh ? QStringLiteral("收获的番茄和完成的土豆会在这里汇总成每天、每周和每月的记录。")
                      : QStringLiteral("Harvested tomatoes and finished potatoes gather here as your days, weeks and "
                                       "months."));
  }
  // The accessible name follows the title, so it changes language with it.
  setAccessibleName(title_->text());
}

void PlaceholderPage::recolor() {
  const AppPalette pal = theme_.palette();
  // badge_ is created as an IconBadge in the constructor. The tasks page uses the potato tint and
  // the history page the success tint.
  static_cast<IconBadge*>(badge_)->setTint(kind_ == Kind::Tasks ? pal.potatoTint : pal.successTint);
  QPalette p = body_->palette();
  // The body is muted through its own palette's WindowText role; the title keeps the inherited
  // colour.
  p.setColor(QPalette::WindowText, pal.muted);
  body_->setPalette(p);
}

}  // namespace qm
