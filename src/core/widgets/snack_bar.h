#pragma once

// Short notices at the bottom of a window: a rounded pill in the inverse colours (ink on paper turned
// round), an optional action button, hidden after `duration`. One at a time: a new notice replaces the
// one on screen and restarts the timer. Screen readers hear each notice as an alert.
//
// The notice floats above what it must not cover: the widgets given to keepAbove() (the bottom bar)
// and the panel of an open bottom sheet (its buttons). It takes the mouse only over the pill itself,
// and only while it is on screen: once faded out it is hidden, so a later click reaches what is below.
// Object names: "snackBar" (the host), "snackBarText", "snackBarAction".

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace qm {

struct SnackAction {
  QString label;
  std::function<void()> onPressed;
};

class SnackBarHost final : public QWidget {
  Q_OBJECT

 public:
  // An overlay child of `window`'s top-level window; it covers only the notice, never the rest.
  explicit SnackBarHost(QWidget* window);

  void show(const QString& text, std::optional<SnackAction> action = {},
            std::chrono::milliseconds duration = std::chrono::seconds(4));
  using QWidget::show;
  // Hides the notice on screen (fading out); nothing when none is shown.
  void dismiss();

  bool isShowing() const { return showing_; }
  QString text() const;
  // Space kept free below the notice, measured from the lowest edge it may use.
  void setBottomMargin(int margin);
  // The notice stays above the top edge of `w` while `w` is visible.
  void keepAbove(QWidget* w);

 Q_SIGNALS:
  void shown(const QString& text);
  void hidden();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void place();
  void updateColours();
  void setOpacity(double opacity);

  QLabel* label_ = nullptr;
  QPushButton* actionButton_ = nullptr;
  QTimer* timer_ = nullptr;
  QVariantAnimation* fade_ = nullptr;
  std::function<void()> onAction_;
  double opacity_ = 0.0;
  int bottomMargin_ = 16;
  bool showing_ = false;
  QList<QPointer<QWidget>> keepAbove_;
};

}  // namespace qm
