#pragma once

// A centred column of comfortable reading width for pages that a wide window would otherwise
// stretch edge to edge (the timer, the history, the settings). The content fills the column's
// height and is never wider than the maximum; what is left of the width stays empty on both sides,
// in equal parts. Size hints, the minimum size and height-for-width are the content's, so the
// column can sit inside a scroll area (`setWidgetResizable(true)`) as the page's scrolled widget.

#include <QWidget>

namespace qm {

// Maximum widths, in logical pixels, shared by the pages that use a column.
namespace readingWidth {
// The timer's ring, controls and today's count.
inline constexpr int kTimer = 440;
// Pages of text and charts (history, settings).
inline constexpr int kPage = 720;
}  // namespace readingWidth

class ReadingColumn final : public QWidget {
  Q_OBJECT
 public:
  // Takes `content` as its child.
  ReadingColumn(QWidget* content, int maxWidth, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  int maxWidth() const { return maxWidth_; }
  void setMaxWidth(int maxWidth);

 private:
  QWidget* content_;
  int maxWidth_;
};

// Wraps `content` in a column (the usual call: `scroll->setWidget(inReadingColumn(page, kPage))`).
ReadingColumn* inReadingColumn(QWidget* content, int maxWidth);

}  // namespace qm
