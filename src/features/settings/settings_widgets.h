#pragma once

// Pieces of the settings page: a collapsible group (a heading row with a turning chevron over content
// that grows and shrinks), a row that acts as one control (pointer and keyboard), a two-line text
// that ends in an ellipsis when cut, and the painted icons the page needs.

#include <QIcon>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;
class QVBoxLayout;

namespace qm {

class ThemeController;

enum class SettingsGlyph { Speaker, Stop, CloudOff, Account, Verified, Badge, Edit, Globe, DropDown, EyeOff };
QIcon settingsIcon(SettingsGlyph glyph, const QColor& color);

// A heading row (primary colour, bold, chevron at the right end that points right when closed and
// down when open) over content. Toggling turns the chevron and grows or shrinks the content over
// 180 ms (ease in and out). Closed content stays alive, hidden from view and from the Tab order.
class CollapsibleGroup final : public QWidget {
  Q_OBJECT
 public:
  CollapsibleGroup(const QString& objectName, ThemeController& theme, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  QVBoxLayout* content() const { return contentLayout_; }
  QAbstractButton* header() const { return header_; }
  bool isOpen() const { return open_; }
  void setOpen(bool open, bool animate = true);
  void toggle() { setOpen(!open_); }

 Q_SIGNALS:
  void openChanged(bool open);

 private:
  void onAnimation(const QVariant& value);

  ThemeController& theme_;
  QAbstractButton* header_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  QVariantAnimation* animation_ = nullptr;
  bool open_ = false;
};

// A row that behaves as one control: a click anywhere (outside its own child controls) or
// Enter/Space while it has the focus emits activated(). Shows hover and a focus ring.
class ActionRow final : public QWidget {
  Q_OBJECT
 public:
  explicit ActionRow(const QString& objectName, QWidget* parent = nullptr);

 Q_SIGNALS:
  void activated();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool hovered_ = false;
};

// Text in at most `lines` lines; the last one ends with an ellipsis when the text does not fit.
class ElidedText final : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedText(int lines, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The lines drawn at `width`, the last one elided.
  QStringList layoutLines(int width) const;

  int lines_;
  QString text_;
};

}  // namespace qm
