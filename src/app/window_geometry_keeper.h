#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
class QWidget;

namespace qm {

struct ScreenInfo;

// Keeps the main window's size, position and maximised state in the data folder
// (core/services/window_geometry.h): `showWindow` opens the window where it was on this screen
// setup, or fitted to the screen on a first start; moves, resizes and state changes are saved half a
// second after the last one, when the window hides, and when the keeper goes (at quit).
class WindowGeometryKeeper final : public QObject {
  Q_OBJECT
 public:
  WindowGeometryKeeper(QWidget* window, QString dataDir, QObject* parent = nullptr);
  ~WindowGeometryKeeper() override;

  // Sizes, places and shows the window.
  void showWindow();
  // Saves now, if there is something new to save.
  void saveNow();
  // The debounce before a save; tests shorten it.
  void setSaveDelay(int ms);

  // The screens as the placement rules see them, primary first.
  static QList<ScreenInfo> currentScreens();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  QString dataDir_;
  QTimer* saveTimer_;
  // Nothing is saved before the window has been placed (the first moves are ours).
  bool placed_ = false;
  bool dirty_ = false;
};

}  // namespace qm
