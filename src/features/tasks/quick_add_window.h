#pragma once

// QuickAddWindow: plants one task from anywhere on the desktop (`quillmere --quick-add`, usually bound
// to a global shortcut). A frameless window centred on the screen: a dimmed backdrop with a small
// card holding the tag field, Cancel and Plant. Enter or Plant creates the task, refreshes the
// widget data and closes; a blank field, Cancel, Escape or a click on the backdrop close without a
// change. When saving fails the card stays open with the text and says why.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QApplication;
class QLabel;
class QPushButton;

namespace qm {

class InstanceServer;
class Registry;
class TagAutocompleteField;

class QuickAddWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit QuickAddWindow(Registry& registry, QWidget* parent = nullptr);

  TagAutocompleteField* field() const { return field_; }
  bool isSaving() const { return saving_; }
  QCoro::Task<> save();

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

// `quillmere --quick-add` with no instance running: a registry on `dataDir`, the card, and the event
// loop until it closes; `card` (the card channel) raises it for later requests. Returns the exit code.
int runQuickAdd(QApplication& app, QString dataDir, InstanceServer& card);

}  // namespace qm
