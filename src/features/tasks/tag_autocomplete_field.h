#pragma once

// TagAutocompleteField: a one-line text field with tag highlighting (HashtagTextEditingController)
// that offers the user's known tags while a tag is typed. The suggestion panel floats over the window
// next to the field (below it, or above when there is less room below), lists at most six tags,
// follows the mouse and the arrow keys (wrapping around), applies an entry with Enter, Tab or a click,
// and closes with Escape. While an input method is composing, every key goes to the input method.
// Enter with the panel closed emits submitted(); the field never clears or trims its own text.

#include "features/tasks/tag_text_controller.h"

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace qm {

class TagSuggestionPanel;

class TagAutocompleteField final : public QLineEdit {
  Q_OBJECT
 public:
  using TagSource = std::function<QStringList()>;

  // `knownTags` is read at every change of text, cursor or focus (most used first).
  explicit TagAutocompleteField(TagSource knownTags, QWidget* parent = nullptr);
  ~TagAutocompleteField() override;

  HashtagTextEditingController* controller() const { return controller_; }

  // Puts the cursor at 0 for a non-empty start text (otherwise at the end).
  void setStartText(const QString& text, bool cursorAtStart);

  // The panel's current state.
  bool isPanelShown() const;
  QStringList suggestions() const { return suggestions_; }
  int highlightedIndex() const { return highlighted_; }
  QWidget* panel() const;
  // The token being typed (only with focus and a plain cursor).
  std::optional<ActiveToken> activeToken() const;

  // Replaces the token being typed with "#tag " and puts the cursor after it.
  void applySuggestion(const QString& tag);
  void setHighlightedIndex(int index);

 Q_SIGNALS:
  void submitted();

 protected:
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void onChanged();
  bool panelTakesKeys() const;
  bool handlePanelKey(int key);
  void showPanel();
  void hidePanel();
  void placePanel();
  bool eventFilter(QObject* watched, QEvent* event) override;

  TagSource knownTags_;
  HashtagTextEditingController* controller_ = nullptr;
  QPointer<TagSuggestionPanel> panel_;
  QPointer<QWidget> panelHost_;
  QStringList suggestions_;
  int highlighted_ = 0;
  bool panelShown_ = false;
};

}  // namespace qm
