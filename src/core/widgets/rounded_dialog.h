#pragma once

// The frame of the application's small form dialogs (a note, a number, a range, a choice of format):
// frameless with rounded corners on the surface colour and a hairline outline, a title, and a column
// for the content. Open it with openDialog() (core/widgets/dialogs.h), which dims the window behind.

#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace qm {

class RoundedDialog : public QDialog {
  Q_OBJECT
 public:
  RoundedDialog(QWidget* parent, const QString& title);
  QVBoxLayout* body() const { return body_; }
  QLabel* titleLabel() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* body_;
  QLabel* title_;
  bool translucent_ = false;
};

}  // namespace qm
