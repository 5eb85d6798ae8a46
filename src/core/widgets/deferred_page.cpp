#include "core/widgets/deferred_page.h"

#include <QVBoxLayout>

namespace qm {

DeferredPage::DeferredPage(std::function<QWidget*()> factory, QWidget* parent)
    : QWidget(parent), factory_(std::move(factory)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

QWidget* DeferredPage::build() {
  if (content_ || !factory_) return content_;
  content_ = factory_();
  factory_ = nullptr;
  layout()->addWidget(content_);
  // A child added to a page already on screen is not shown with it.
  if (isVisible()) content_->show();
  return content_;
}

void DeferredPage::showEvent(QShowEvent* event) {
  build();
  QWidget::showEvent(event);
}

}  // namespace qm
