/*
 * Centres one widget in a column no wider than a maximum by giving ReadingColumn a layout that
 * holds a single item. The constructor hands the content to that layout.
 * ReadingColumn::setMaxWidth forwards a new width to the layout, which invalidates itself so the
 * geometry is worked out again. Size hints come from the content unchanged; only the placement and
 * height-for-width are clamped to the maximum.
 */
#include "core/widgets/reading_column.h"

#include <QLayout>

#include <algorithm>
#include <utility>

namespace qm {
namespace {

// One item in the middle, at most `maxWidth` wide, the full height.
class ColumnLayout final : public QLayout {
 public:
  ColumnLayout(QWidget* parent, int maxWidth) : QLayout(parent), maxWidth_(maxWidth) {
    setContentsMargins(0, 0, 0, 0);
  }
  // The layout owns its one item; takeAt gives that ownership away by clearing the pointer.
  ~ColumnLayout() override { delete item_; }

  void setMaxWidth(int maxWidth) {
    maxWidth_ = maxWidth;
    invalidate();
  }

  void addItem(QLayoutItem* item) override {
    // A second addItem deletes the earlier item, so the layout never holds more than one.
    delete item_;
    item_ = item;
  }
  int count() const override { return item_ ? 1 : 0; }
  QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
  QLayoutItem* takeAt(int index) override {
    if (index != 0) return nullptr;
    return std::exchange(item_, nullptr);
  }

  QSize sizeHint() const override { return item_ ? item_->sizeHint() : QSize(); }
  QSize minimumSize() const override { return item_ ? item_->minimumSize() : QSize(); }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
  bool hasHeightForWidth() const override { return item_ && item_->hasHeightForWidth(); }
  int heightForWidth(int width) const override {
    // Asks for the height at the width the item will really get: at 1000 wide with a maximum of
    // 720, the content's height for 720.
    return item_ ? item_->heightForWidth(std::min(width, maxWidth_)) : -1;
  }

  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    if (!item_) return;
    const int w = std::min(rect.width(), maxWidth_);
    // Example: a rect at left 0 that is 1000 wide, with a maximum of 720, gives w = 720 and x = 0
    // + 280 / 2 = 140, so 140 stays empty on each side. A rect narrower than the maximum is filled
    // completely.
    item_->setGeometry(QRect(rect.left() + (rect.width() - w) / 2, rect.top(), w, rect.height()));
  }

 private:
  QLayoutItem* item_ = nullptr;
  int maxWidth_;
};

}  // namespace

ReadingColumn::ReadingColumn(QWidget* content, int maxWidth, QWidget* parent)
    : QWidget(parent), content_(content), maxWidth_(maxWidth) {
  setObjectName(QStringLiteral("readingColumn"));
  auto* layout = new ColumnLayout(this, maxWidth);
  layout->addWidget(content);
}

void ReadingColumn::setMaxWidth(int maxWidth) {
  // An unchanged width returns early, so the layout is not invalidated for nothing.
  if (maxWidth == maxWidth_) return;
  maxWidth_ = maxWidth;
  // layout() is the ColumnLayout made in the constructor, which is why the cast holds.
  static_cast<ColumnLayout*>(layout())->setMaxWidth(maxWidth);
}

ReadingColumn* inReadingColumn(QWidget* content, int maxWidth) {
  return new ReadingColumn(content, maxWidth);
}

}  // namespace qm
