#pragma once

// A modal bottom sheet: an overlay child of the top-level window with a dimmed backdrop and a panel
// (surface colour, 20 px rounded top corners, a drag handle) that slides up from the bottom. It covers
// the whole window, so nothing under it takes the mouse, and Tab stays inside it. Keyboard focus moves
// into the content when it opens and returns to where it was when it closes.
//
//   const QVariant picked = co_await BottomSheet::show(window(), new PickerContent, {});
//   if (!alive || !picked.isValid()) co_return;   // dismissed, or the window went away
//
// The content belongs to the sheet (it is deleted after the sheet has slid away); it ends the sheet with
// `BottomSheet::finish(this, value)`. A dismissible sheet also closes on a backdrop click or Escape and
// then resolves with an invalid QVariant, as it does when the window is destroyed. Awaiting never runs
// a nested event loop; the awaiting coroutine resumes from the event loop after the sheet has closed.

#include "core/widgets/completion.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVariantAnimation;

namespace qm {

struct BottomSheetOptions {
  bool dismissible = true;
  // True: as tall as the content wants, up to maxHeightFraction of the window. False: always that tall.
  bool heightToContent = true;
  double maxHeightFraction = 0.9;
  bool showDragHandle = true;
  // Read by screen readers when the sheet opens.
  QString accessibleName;
};

class BottomSheet final : public QWidget {
  Q_OBJECT

 public:
  // Opens a sheet over `window`'s top-level window (`window` may be any widget in it).
  static QCoro::Task<QVariant> show(QWidget* window, QWidget* content, BottomSheetOptions options = {});
  using QWidget::show;

  // Closes the sheet enclosing `content` with `result`. False when `content` is in no open sheet.
  static bool finish(QWidget* content, QVariant result);
  // The open sheet enclosing `w`, or null.
  static BottomSheet* of(QWidget* w);

  // Closes with `result` (an invalid value reads as dismissed). Only the first call counts.
  void close(QVariant result);
  // Closes without a result when the sheet is dismissible; returns whether it closed.
  bool dismiss();

  bool isDismissible() const { return options_.dismissible; }
  bool isClosing() const { return closing_; }
  QWidget* panel() const { return panel_; }
  QWidget* content() const { return content_; }
  // 0 = hidden below the window, 1 = fully open.
  double progress() const { return progress_; }

  ~BottomSheet() override;

 Q_SIGNALS:
  void opened();
  void finished(const QVariant& result);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  BottomSheet(QWidget* window, QWidget* content, BottomSheetOptions options);
  void open();
  void layoutPanel();
  void setProgress(double progress);
  void focusContent();

  BottomSheetOptions options_;
  QWidget* panel_ = nullptr;
  QWidget* content_ = nullptr;
  QVariantAnimation* animation_ = nullptr;
  QPointer<QWidget> previousFocus_;
  Completion<QVariant> done_;
  double progress_ = 0.0;
  bool closing_ = false;
};

}  // namespace qm
