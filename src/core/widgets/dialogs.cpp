/*
 * Builds two-answer dialogs and lets coroutines await any QDialog. openDialog() dims the parent
 * with a Scrim and opens the dialog. It resolves a Completion with the dialog's result, or with
 * Rejected if the dialog is destroyed first. buildChoiceDialog() lays out a title, optional text
 * and two styled buttons in a frameless rounded dialog, putting the buttons in a row when they fit
 * and in a column otherwise. confirmDialog() combines the two, deletes the dialog on close and
 * turns the result into a bool.
 */
#include "core/widgets/dialogs.h"

#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/widgets/completion.h"
#include "core/widgets/rounded_window.h"
#include "core/widgets/scrim.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {
namespace {

constexpr double kRadius = 16;

// Frameless, so it draws its own rounded surface with a hairline outline to stand off the window.
class ChoiceDialog final : public QDialog {
 public:
  ChoiceDialog(QWidget* parent, bool dismissible)
      : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), dismissible_(dismissible) {
    // When this is false, paintEvent fills the whole rectangle before drawing the rounded surface.
    translucent_ = makeRoundedWindow(this, kRadius);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The application's palette: a dialog's own style sheet may make its background transparent.
    const QPalette pal = QApplication::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!translucent_) p.fillRect(rect(), pal.color(QPalette::Base));
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(path, pal.color(QPalette::Base));
    p.strokePath(path, QPen(pal.color(QPalette::Mid), 1));
  }

  void keyPressEvent(QKeyEvent* event) override {
    // A non-dismissible dialog swallows Escape; otherwise QDialog handles it as a rejection.
    if (event->key() == Qt::Key_Escape && !dismissible_) {
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  bool dismissible_;
  bool translucent_ = false;
};

// The result goes into the buttons' "variant" property, which style sheets can match on. Text and
// any unlisted value give "text".
QString variantOf(DialogButtonLook look) {
  switch (look) {
    case DialogButtonLook::Filled:
      return QStringLiteral("filled");
    case DialogButtonLook::Outlined:
      return QStringLiteral("outlined");
    case DialogButtonLook::Danger:
      return QStringLiteral("danger-text");
    case DialogButtonLook::Text:
      break;
  }
  return QStringLiteral("text");
}

QPushButton* answerButton(const DialogAnswer& a, const char* fallbackName, QWidget* parent) {
  auto* b = new QPushButton(a.label, parent);
  b->setObjectName(a.objectName.isEmpty() ? QString::fromLatin1(fallbackName) : a.objectName);
  b->setProperty("variant", variantOf(a.look));
  // One height for both, whatever their look.
  b->setProperty("dialogButton", true);
  b->setAccessibleName(a.label);
  b->setCursor(Qt::PointingHandCursor);
  // With autoDefault off, Enter only reaches the button later made default.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Without a dialog the result is Rejected and nothing is shown. A Scrim appears only when the
// dialog has a parent.
QCoro::Task<int> openDialog(QDialog* dialog) {
  if (!dialog) co_return QDialog::Rejected;
  Completion<int> done;
  QPointer<Scrim> scrim;
  if (QWidget* behind = dialog->parentWidget()) scrim = new Scrim(behind);
  auto lift = [scrim] {
    if (scrim) scrim->release();
  };
  // Both handlers may run. fulfil keeps the first value, so a later destroyed() does not turn
  // Accepted into Rejected. The QPointer lets lift do nothing once the scrim is gone.
  QObject::connect(dialog, &QDialog::finished, [done, lift](int result) {
    lift();
    done.fulfil(result);
  });
  QObject::connect(dialog, &QObject::destroyed, [done, lift] {
    lift();
    done.fulfil(QDialog::Rejected);
  });
  dialog->open();
  co_return co_await done;
}

QDialog* buildChoiceDialog(QWidget* parent, const ChoiceDialogSpec& spec) {
  auto* dialog = new ChoiceDialog(parent ? parent->window() : nullptr, spec.dismissible);
  dialog->setObjectName(spec.objectName);
  dialog->setWindowTitle(spec.title);
  dialog->setAccessibleName(spec.title);
  dialog->setAccessibleDescription(spec.text);

  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 22, 24, 18);
  layout->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  if (spec.tomatoIcon) heading->addWidget(new TomatoIcon(28, dialog));
  auto* titleLabel = new QLabel(spec.title, dialog);
  titleLabel->setObjectName(spec.titleName);
  titleLabel->setWordWrap(true);
  setTextStyle(titleLabel, TextStyle::TitleLarge);
  heading->addWidget(titleLabel, 1);
  layout->addLayout(heading);
  auto* textLabel = new QLabel(spec.text, dialog);
  textLabel->setObjectName(spec.textName);
  textLabel->setWordWrap(true);
  setTextStyle(textLabel, TextStyle::BodyMedium);
  layout->addWidget(textLabel);
  if (spec.text.isEmpty()) textLabel->hide();
  layout->addSpacing(8);

  QPushButton* no = answerButton(spec.no, kDialogNoName, dialog);
  QPushButton* yes = answerButton(spec.yes, kDialogYesName, dialog);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  // The stronger look, by enum order, takes the end of a row or the top of a column. On a tie, yes
  // counts as stronger.
  const bool yesStronger = int(spec.yes.look) >= int(spec.no.look);
  QPushButton* strong = yesStronger ? yes : no;
  QPushButton* weak = yesStronger ? no : yes;
  const DialogButtonLook strongLook = yesStronger ? spec.yes.look : spec.no.look;

  QWidget* window = dialog->parentWidget();
  // Example: a 500 px window gives 460, clamped to 420; a 300 px window gives 280; without a
  // parent the width is 340.
  const int width = window ? std::clamp(window->width() - 40, 280, 420) : 340;
  dialog->setFixedWidth(width);  // QDialog centres itself over its parent window when shown
  dialog->setStyleSheet(QStringLiteral("QPushButton[dialogButton=\"true\"] { padding: 10px 18px; min-height: 20px; }"));
  auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
  buttons->setSpacing(8);
  const int room = width - layout->contentsMargins().left() - layout->contentsMargins().right();
  // Polishing first makes the size hints include the style sheet padding set above.
  dialog->ensurePolished();
  strong->ensurePolished();
  weak->ensurePolished();
  // Example: at width 420 the room is 372, so two buttons of 170 and 190 plus 8 spacing (368)
  // share a row, pushed right by the stretch.
  if (weak->sizeHint().width() + strong->sizeHint().width() + buttons->spacing() <= room) {
    buttons->addStretch();
    buttons->addWidget(weak);
    buttons->addWidget(strong);
  } else {
    buttons->setDirection(QBoxLayout::TopToBottom);
    buttons->addWidget(strong);
    buttons->addWidget(weak);
  }
  layout->addLayout(buttons);
  // A window's minimum height ignores wrapped text: without this, a long text is squeezed under the
  // title and cut off at the bottom.
  titleLabel->ensurePolished();
  textLabel->ensurePolished();
  // A non-positive value means the layout gave no height for this width, and the minimum is left
  // as it was.
  if (const int height = dialog->heightForWidth(width); height > 0) dialog->setMinimumHeight(height);
  // Enter never confirms a destructive answer.
  QPushButton* enter = strongLook == DialogButtonLook::Danger ? weak : strong;
  enter->setDefault(true);
  enter->setFocus();
  return dialog;
}

// Escape, the no button and the dialog's destruction all give false.
QCoro::Task<bool> confirmDialog(QWidget* parent, ChoiceDialogSpec spec) {
  QDialog* dialog = buildChoiceDialog(parent, spec);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const int result = co_await openDialog(dialog);
  co_return result == QDialog::Accepted;
}

}  // namespace qm
