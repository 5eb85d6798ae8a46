#pragma once

// QuickAddWindow: plants one task from anywhere on the desktop (`quillmere --quick-add`, usually bound
// to a global shortcut). A frameless window centred on the screen: a dimmed backdrop with a small
// card holding the tag field, Cancel and Plant. Enter or Plant creates the task, refreshes the
// widget data and closes; a blank field, Cancel, Escape or a click on the backdrop close without a
// change. When the task cannot be created the card stays open with the text and says why, in the
// user's language; a store that cannot be used at all still gets the card, which says so at once.
// Once the task exists the card closes: a failed widget refresh after it is only logged, so a second
// Enter can never plant the task twice.
//
// Without a compositing manager a translucent window's clear pixels show as black, so the card is
// then a plain opaque window of its own size, with no backdrop.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QApplication;
class QLabel;
class QPushButton;

namespace qm {

class AppLocalizations;
class InstanceServer;
class Registry;
class TagAutocompleteField;
class ThemeController;

class QuickAddWindow final : public QWidget {
  Q_OBJECT
 public:
  // dimmed: a translucent window, the card over a dimmed backdrop; plain: the card alone, opaque.
  enum class Look { dimmed, plain };

  // The look the desktop can show (plain without a compositing manager).
  explicit QuickAddWindow(Registry& registry, QWidget* parent = nullptr);
  QuickAddWindow(Registry& registry, Look look, QWidget* parent = nullptr);

  TagAutocompleteField* field() const { return field_; }
  bool isSaving() const { return saving_; }
  Look look() const { return look_; }
  const AppLocalizations& strings() const { return *strings_; }
  QCoro::Task<> save();
  // Shows `text` in the card's error line (the field keeps what was typed).
  void showError(const QString& text);

  // Shows the window centred on the screen under the mouse, in front, with the field focused.
  void present();

 Q_SIGNALS:
  // The window closed (saved or not).
  void finished();
  // The first frame has been drawn (emitted once, from the event loop right after it).
  void firstFrameShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void setSaving(bool saving);
  void placeCard();

  Registry& registry_;
  Look look_;
  std::shared_ptr<const AppLocalizations> strings_;
  QWidget* card_ = nullptr;
  TagAutocompleteField* field_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* plant_ = nullptr;
  QLabel* error_ = nullptr;
  bool saving_ = false;
  bool painted_ = false;
};

// Opens the quick-add window on `registry` (the running application's, for a forwarded request), or
// raises the one already open; it deletes itself when closed.
QuickAddWindow* showQuickAdd(Registry& registry);

// The running application's side of the desktop widget: forwarded quick-add requests open the card,
// forwarded widget actions run on the live engine and repositories, and widget.json follows every
// task and timer change. Call once, after start-up has built the registry.
void serveDesktopWidget(InstanceServer& server, Registry& registry);

// The card as `quillmere --quick-add` opens it on its own registry: in the saved theme and language
// once the settings are read; with a store that cannot be used, in the desktop's language with the
// reason already shown. Null only when no window could be made.
QCoro::Task<QuickAddWindow*> openStandaloneQuickAdd(Registry* registry, ThemeController* theme);

// `quillmere --quick-add` with no instance running: a registry on `dataDir`, the card, and the event
// loop until it closes; `card` (the card channel) raises it for later requests. Returns the exit code.
int runQuickAdd(QApplication& app, QString dataDir, InstanceServer& card);

}  // namespace qm
