/*
 * Builds the settings page's labels, drop-downs, switches and text-plus-controls rows, and updates
 * those controls in place with their signals blocked. Each builder creates its widget under the
 * given parent and returns it. row() nests a title column and the controls in one horizontal
 * layout, optionally hosted by a widget. fill, setChecked and setVisibleIfChanged change a control
 * only as far as needed, so a redraw never re-enters the change handlers and never rebuilds an
 * unchanged list.
 */
#include "features/settings/settings_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::settings_rows {

QLabel* label(QWidget* parent, TextStyle style, const QString& name) {
  auto* l = new QLabel(parent);
  // An empty name leaves the object name unset, so callers may omit it.
  if (!name.isEmpty()) l->setObjectName(name);
  l->setWordWrap(true);
  setTextStyle(l, style);
  return l;
}

QComboBox* combo(QWidget* parent, const QString& name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return c;
}

QCheckBox* switchBox(QWidget* parent, const QString& name) {
  auto* s = new QCheckBox(parent);
  s->setObjectName(name);
  // The dynamic property "variant" set to "switch" is what sets this check box apart from a plain
  // one; nothing in this file reads it.
  s->setProperty("variant", QStringLiteral("switch"));
  return s;
}

QHBoxLayout* row(QVBoxLayout* into, QWidget* host, QLabel* title, QLabel* subtitle, QList<QWidget*> controls) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(12, 6, 12, 6);
  line->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(title);
  if (subtitle) texts->addWidget(subtitle);
  // Stretch 1 gives the text column all spare width, which pushes the controls to the right end of
  // the row.
  line->addLayout(texts, 1);
  for (QWidget* c : controls) line->addWidget(c, 0, Qt::AlignVCenter);
  if (host) {
    host->setLayout(line);
    into->addWidget(host);
  } else {
    into->addLayout(line);
  }
  return line;
}

void fill(QComboBox* box, const QList<settings_logic::Entry>& entries, const QString& value) {
  const QSignalBlocker hold(box);
  // The items are kept only when the count matches and every item's text and data equal the
  // entries in order; one differing label clears and refills the whole list.
  bool same = box->count() == entries.size();
  for (qsizetype i = 0; same && i < entries.size(); ++i) {
    same = box->itemData(int(i)).toString() == entries[i].value && box->itemText(int(i)) == entries[i].label;
  }
  if (!same) {
    box->clear();
    for (const settings_logic::Entry& e : entries) box->addItem(e.label, e.value);
  }
  // The selection is set even when the items were kept, with the index that entryIndex finds for
  // `value`.
  box->setCurrentIndex(settings_logic::entryIndex(entries, value));
}

void setChecked(QCheckBox* box, bool on) {
  const QSignalBlocker hold(box);
  box->setChecked(on);
}

void setVisibleIfChanged(QWidget* w, bool visible) {
  // Compares the widget's own visibility relative to its parent, so the check holds even while the
  // page itself is hidden.
  if (w->isVisibleTo(w->parentWidget()) != visible) w->setVisible(visible);
}

}  // namespace qm::settings_rows
