/*
 * A one-line field that recomputes tag suggestions on every change of text, cursor, selection or
 * focus and shows them in a painted panel that is a child of the top-level window rather than of
 * the field. onChanged takes the active token, filters the known tags, resets or clamps the
 * highlight, then shows, hides or repaints the panel. While the panel takes keys, event() routes
 * arrows, Enter, Tab and Escape to it, and the panel's hover and click callbacks call back into
 * setHighlightedIndex and applySuggestion. An event filter on the window moves the panel when the
 * window resizes or lays out again.
 */
#include "features/tasks/tag_autocomplete_field.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace qm {

// The floating list of suggestions; painted, at most six short entries.
class TagSuggestionPanel final : public QWidget {
 public:
  // Pixel geometry: the painted box is kWidth wide and at most kMaxHeight tall, inset by kShadow
  // on every side for the shadow, with rows of kRowHeight inside kPadding. Six rows need 6*34+8 =
  // 212, under the cap.
  static constexpr int kWidth = 220;
  static constexpr int kMaxHeight = 220;
  static constexpr int kShadow = 8;
  static constexpr int kRowHeight = 34;
  static constexpr int kPadding = 4;

  // Set by the field; each receives an entry index, and an unset callback is skipped.
  std::function<void(int)> onHover;
  std::function<void(int)> onClick;

  explicit TagSuggestionPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tagSuggestionPanel"));
    // Without focus the field has no active token, so a panel that took focus on a click would
    // empty the suggestions before the click could apply one.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
  }

  void setEntries(const QStringList& tags, int highlighted) {
    tags_ = tags;
    highlighted_ = highlighted;
    // Screen readers get the highlighted tag as "#tag"; an out-of-range index gives an empty
    // description.
    setAccessibleDescription(highlighted >= 0 && highlighted < tags.size() ? QLatin1Char('#') + tags[highlighted]
                                                                           : QString());
    // The widget is the box plus the shadow margin on each side, so it is kShadow larger than the
    // box all around.
    resize(kWidth + 2 * kShadow, panelHeight() + 2 * kShadow);
    update();
  }
  // Height of the box: 3 tags give 3*34+8 = 110; 7 tags would give 246, capped at 220.
  int panelHeight() const { return qMin(kMaxHeight, int(tags_.size()) * kRowHeight + 2 * kPadding); }
  // The entry under a point of the widget, or -1.
  int entryAt(const QPoint& pos) const {
    // Widget y is turned into content y: with pos (20, 60) and no scroll, y = 60-8-4 = 48, so row
    // 1. The top padding gives a negative y, and the bottom padding a row index past the end; both
    // return -1.
    const int y = pos.y() - kShadow - kPadding + scroll_;
    if (pos.x() < kShadow || pos.x() >= kShadow + kWidth || y < 0) return -1;
    const int i = y / kRowHeight;
    return i < tags_.size() ? i : -1;
  }
  QRect entryRect(int i) const {
    // Rows move up by the scroll offset; rows scrolled partly out are cut by the clip path in
    // paintEvent.
    return QRect(kShadow + kPadding, kShadow + kPadding + i * kRowHeight - scroll_, kWidth - 2 * kPadding, kRowHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(kShadow, kShadow, kWidth, panelHeight());
    const QColor shadow = palette().color(QPalette::Shadow);
    // Four shadow layers (i = 8, 6, 4, 2), each 2 px lower than the box. Alpha runs from 0.03 of
    // the palette shadow for the widest layer to 0.12 for the tightest, and the layers stack.
    for (int i = kShadow; i >= 1; i -= 2) {
      QColor c = shadow;
      c.setAlphaF(shadow.alphaF() * 0.12 * (kShadow - i + 2) / kShadow);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(box.adjusted(-i / 2.0, -i / 2.0 + 2, i / 2.0, i / 2.0 + 2), 8 + i / 2.0, 8 + i / 2.0);
    }
    p.setBrush(palette().color(QPalette::Base));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    // Half-pixel inset puts the 1 px border on pixel centres so it stays sharp.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QPainterPath clip;
    // The clip keeps the highlight tints and text of partly scrolled rows inside the rounded box.
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    const QColor primary = palette().color(QPalette::Highlight);
    QFont tagFont = font();
    tagFont.setWeight(QFont::DemiBold);
    p.setFont(tagFont);
    for (int i = 0; i < tags_.size(); ++i) {
      const QRect r = entryRect(i);
      if (i == highlighted_) {
        QColor tint = primary;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 6, 6);
      }
      p.setPen(primary);
      const QFontMetricsF fm(tagFont);
      // 10 px of margin on each side; long tags are elided to the remaining width.
      p.drawText(QRectF(r).adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                 fm.elidedText(QLatin1Char('#') + tags_[i], Qt::ElideRight, r.width() - 20));
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const int i = entryAt(e->position().toPoint());
    if (i >= 0 && onHover) onHover(i);
  }
  // The press is accepted so it does not reach the window below; the entry is applied on release,
  // and only if the release is over an entry.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const int i = entryAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && i >= 0 && onClick) onClick(i);
  }
  void wheelEvent(QWheelEvent* e) override {
    // Scroll range is the content height minus the box height, 0 when all rows fit (8 rows:
    // 280-220 = 60). One wheel notch of 120 scrolls 30 px.
    const int maxScroll = qMax(0, int(tags_.size()) * kRowHeight + 2 * kPadding - panelHeight());
    scroll_ = qBound(0, scroll_ - e->angleDelta().y() / 4, maxScroll);
    update();
  }

 private:
  QStringList tags_;
  int highlighted_ = 0;
  int scroll_ = 0;
};

TagAutocompleteField::TagAutocompleteField(TagSource knownTags, QWidget* parent)
    : QLineEdit(parent), knownTags_(std::move(knownTags)) {
  setObjectName(QStringLiteral("tagField"));
  controller_ = new HashtagTextEditingController(this);
  // All three changes can alter the active token, so each recomputes the suggestions.
  connect(this, &QLineEdit::textChanged, this, &TagAutocompleteField::onChanged);
  connect(this, &QLineEdit::cursorPositionChanged, this, &TagAutocompleteField::onChanged);
  connect(this, &QLineEdit::selectionChanged, this, &TagAutocompleteField::onChanged);
  connect(this, &QLineEdit::returnPressed, this, [this] {
    // Enter submits only when the panel isn't taking keys; otherwise Enter applies the highlighted
    // entry.
    if (!panelTakesKeys()) Q_EMIT submitted();
  });
}

// The panel's parent is the window, so it would outlive the field if not deleted here. The filter
// is removed so the window stops calling into a destroyed field. Both pointers are QPointers and
// become null if the window went first.
TagAutocompleteField::~TagAutocompleteField() {
  if (panelHost_) panelHost_->removeEventFilter(this);
  delete panel_;
}

void TagAutocompleteField::setStartText(const QString& text, bool cursorAtStart) {
  setText(text);
  // An empty text puts the cursor at 0 either way.
  setCursorPosition(cursorAtStart && !text.isEmpty() ? 0 : int(text.size()));
}

bool TagAutocompleteField::isPanelShown() const {
  return panelShown_;
}

QWidget* TagAutocompleteField::panel() const {
  return panel_;
}

std::optional<ActiveToken> TagAutocompleteField::activeToken() const {
  // No focus or a selection means no token, so losing focus or selecting text closes the panel
  // through onChanged.
  if (!hasFocus() || hasSelectedText()) return std::nullopt;
  return activeTokenAt(text(), cursorPosition());
}

void TagAutocompleteField::onChanged() {
  const auto token = activeToken();
  // The tag source is called on every change. No token, or no source, gives an empty list.
  const QStringList next = token && knownTags_ ? tagSuggestions(knownTags_(), token->query) : QStringList{};
  const bool changed = next != suggestions_;
  suggestions_ = next;
  // A new list starts at its first entry; an unchanged list keeps the highlight, clamped into
  // range.
  if (changed)
    highlighted_ = 0;
  else if (highlighted_ >= suggestions_.size())
    highlighted_ = suggestions_.isEmpty() ? 0 : int(suggestions_.size()) - 1;
  // The panel is repainted only when it has to open, close, or show a different list.
  if (!suggestions_.isEmpty() && !panelShown_)
    showPanel();
  else if (suggestions_.isEmpty() && panelShown_)
    hidePanel();
  else if (panelShown_ && changed)
    showPanel();  // redraw with the new list
}

bool TagAutocompleteField::panelTakesKeys() const {
  // While an input method composes, every key goes to it, including arrows and Enter.
  return panelShown_ && !suggestions_.isEmpty() && !controller_->isComposing();
}

void TagAutocompleteField::setHighlightedIndex(int index) {
  // Ignored with no suggestions. The panel may not exist yet if it was never shown.
  if (suggestions_.isEmpty()) return;
  highlighted_ = qBound(0, index, int(suggestions_.size()) - 1);
  if (panel_) panel_->setEntries(suggestions_, highlighted_);
}

bool TagAutocompleteField::handlePanelKey(int key) {
  // n > 0 here: the caller only gets this far when panelTakesKeys() saw a non-empty list.
  const int n = int(suggestions_.size());
  switch (key) {
    case Qt::Key_Down:
      setHighlightedIndex((highlighted_ + 1) % n);
      return true;
    case Qt::Key_Up:
      // Wraps around: with 3 entries and entry 0 highlighted, Up gives (0-1+3)%3 = 2.
      setHighlightedIndex((highlighted_ - 1 + n) % n);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      applySuggestion(suggestions_.value(highlighted_));
      return true;
    case Qt::Key_Escape:
      // Escape empties the list, so the panel stays closed until the next change of text, cursor
      // or focus recomputes it.
      hidePanel();
      suggestions_.clear();
      highlighted_ = 0;
      return true;
    default:
      return false;
  }
}

bool TagAutocompleteField::event(QEvent* e) {
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) && panelTakesKeys()) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    const bool ours = key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Return || key == Qt::Key_Enter ||
                      key == Qt::Key_Tab || key == Qt::Key_Escape;
    if (ours && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      // Accepting ShortcutOverride keeps window shortcuts (such as Escape on a dialog) from taking
      // the key, so the KeyPress that follows reaches this field.
      if (e->type() == QEvent::ShortcutOverride) {
        e->accept();  // the key comes to the field, not to a shortcut of the window
        return true;
      }
      handlePanelKey(key);
      e->accept();
      return true;
    }
  }
  // The panel lives on the window, so it must be hidden when the field is hidden.
  if (e->type() == QEvent::Hide) hidePanel();
  return QLineEdit::event(e);
}

void TagAutocompleteField::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // The token depends on focus, so gaining focus can open the panel and losing it closes it.
  onChanged();
}

void TagAutocompleteField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  onChanged();
}

void TagAutocompleteField::applySuggestion(const QString& tag) {
  // The token is recomputed from the live text. A suggestion index out of range gives an empty
  // tag, and the guard below rejects it.
  const auto token = activeTokenAt(text(), cursorPosition());
  if (!token || !hasFocus() || hasSelectedText() || tag.isEmpty()) return;
  const QString replacement = QLatin1Char('#') + tag + QLatin1Char(' ');
  // Selection + insert keeps the change on the field's undo stack.
  setSelection(token->hashPos, token->cursor - token->hashPos);
  insert(replacement);
  hidePanel();
  suggestions_.clear();
  highlighted_ = 0;
  setFocus(Qt::OtherFocusReason);
}

void TagAutocompleteField::showPanel() {
  // The panel is placed on the window so it can extend past the field and its parents without
  // being clipped.
  QWidget* host = window();
  if (!host) return;
  if (!panel_) {
    panel_ = new TagSuggestionPanel(host);
    panel_->onHover = [this](int i) { setHighlightedIndex(i); };
    panel_->onClick = [this](int i) { applySuggestion(suggestions_.value(i)); };
  }
  // If the field now sits in another window, the filter moves from the old window to the new one.
  if (panelHost_ != host) {
    if (panelHost_) panelHost_->removeEventFilter(this);
    panelHost_ = host;
    host->installEventFilter(this);
  }
  // The panel uses the field's font, so its text matches the field.
  panel_->setFont(font());
  panel_->setEntries(suggestions_, highlighted_);
  placePanel();
  panel_->show();
  // Raised so it paints over the window's other children.
  panel_->raise();
  panelShown_ = true;
}

void TagAutocompleteField::hidePanel() {
  if (panel_) panel_->hide();
  panelShown_ = false;
}

void TagAutocompleteField::placePanel() {
  if (!panel_ || !panelHost_) return;
  const QRect field(mapTo(panelHost_, QPoint(0, 0)), size());
  // QRect::bottom() is top+height-1, so the space below starts just under the field.
  const int spaceBelow = panelHost_->height() - field.bottom() - 1;
  const int spaceAbove = field.top();
  const int h = panel_->panelHeight();
  // Opens above only when there is less than a full panel of room below and more room above.
  // Example: window 600 tall, field at y 500 to 531: 68 px below and 500 above, so with 3 rows
  // (110 px) the box goes to y = 500-4-110 = 386.
  const bool above = spaceBelow < TagSuggestionPanel::kMaxHeight && spaceBelow < spaceAbove;
  const int y = above ? field.top() - 4 - h : field.bottom() + 1 + 4;
  // Offset by the shadow margin so the box, not the widget, lines up with the field's left edge, 4
  // px away from it.
  panel_->move(field.left() - TagSuggestionPanel::kShadow, y - TagSuggestionPanel::kShadow);
}

bool TagAutocompleteField::eventFilter(QObject* watched, QEvent* event) {
  // Resizes and relayouts of the window can move the field, so the open panel is placed again. The
  // event is passed on unchanged.
  if (watched == panelHost_ && panelShown_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    placePanel();
  return QLineEdit::eventFilter(watched, event);
}

}  // namespace qm
