#pragma once

// Short notices at the bottom of a window: a rounded pill in the inverse colours (ink on paper turned
// round), an optional action button, hidden after `duration`. One at a time: a new notice replaces the
// one on screen and restarts the timer. Screen readers hear each notice as an alert.
// Object names: "snackBar" (the host), "snackBarText", "snackBarAction".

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
  // Space kept free below the notice (e.g. the bottom bar's height).
  void setBottomMargin(int margin);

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
};

}  // namespace qm
