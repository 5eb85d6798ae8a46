#pragma once

// The dimming laid over a window behind a modal sheet or dialog: black at 54 %, faded in and out.
// It never takes the mouse (the sheet or the dialog's modality does that), so a click that lands
// while it fades away reaches what is under it.

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace qm {

inline constexpr int kScrimAlpha = 138;

class Scrim final : public QWidget {
 public:
  // Covers `window`'s top-level window and fades in.
  explicit Scrim(QWidget* window);
  // Fades out, then deletes itself.
  void release();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* fade_;
  qreal amount_ = 0;
};

}  // namespace qm
