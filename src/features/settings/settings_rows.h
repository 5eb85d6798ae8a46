#pragma once

// Small builders shared by the settings page's files: labels in the type scale, drop-downs and
// switches with their object names, a row of texts with controls at its right end, and the in-place
// updates (signals held) the page uses when it redraws.

#include "core/theme/app_theme.h"
#include "features/settings/settings_logic.h"

#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qm::settings_rows {

inline constexpr int kValueWidth = 104;

QLabel* label(QWidget* parent, TextStyle style, const QString& name = {});
QComboBox* combo(QWidget* parent, const QString& name);
QCheckBox* switchBox(QWidget* parent, const QString& name);
// A row: a title (and a subtitle under it, when given) at the left, controls at the right. With a
// `host`, the row is the host's layout and the host is added to `into`.
QHBoxLayout* row(QVBoxLayout* into, QWidget* host, QLabel* title, QLabel* subtitle, QList<QWidget*> controls);
// Replaces the entries of a drop-down when they differ and selects `value`, its signals held.
void fill(QComboBox* box, const QList<settings_logic::Entry>& entries, const QString& value);
void setChecked(QCheckBox* box, bool on);
void setVisibleIfChanged(QWidget* w, bool visible);

}  // namespace qm::settings_rows
