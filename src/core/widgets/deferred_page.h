#pragma once

// A page whose content is built on first need: when the page is first shown, or when build() is
// called (the shell does so right after the window's first frame). Pages out of view cost nothing
// at start-up this way, and one scrolled into view early is built before it paints.

#include <QWidget>

#include <functional>

namespace qm {

class DeferredPage final : public QWidget {
  Q_OBJECT
 public:
  explicit DeferredPage(std::function<QWidget*()> factory, QWidget* parent = nullptr);

  // The content, built now if it was not yet.
  QWidget* build();
  bool isBuilt() const { return content_ != nullptr; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::function<QWidget*()> factory_;
  QWidget* content_ = nullptr;
};

}  // namespace qm
