#pragma once

#include <QWidget>

class QLabel;

namespace qm {

class PaintedIconWidget;
class Registry;
class ThemeController;

// A calm page for a tab whose screen is not in this build yet: the tab's painted icon, a short title
// and one line of what will appear there, in the current language.
class PlaceholderPage final : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Tasks, History };
  PlaceholderPage(Kind kind, Registry& registry, ThemeController& theme, QWidget* parent = nullptr);

  QString title() const;

 private:
  void retranslate();
  void recolor();

  Kind kind_;
  Registry& registry_;
  ThemeController& theme_;
  QWidget* badge_;
  QLabel* title_;
  QLabel* body_;
};

}  // namespace qm
