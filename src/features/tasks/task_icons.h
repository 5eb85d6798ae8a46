#pragma once

// The small line icons of the task screens (drag handle, calendar, bell, chevrons, repeat, pin, menu,
// tune, gear, check, plus, close, cancel, blocked). Drawn in code in one colour, as fractions of their
// box, so they are sharp at every size and follow the theme's colours.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace qm {

enum class TaskIcon {
  DragHandle,
  Event,
  Bell,
  ChevronDown,
  ChevronUp,
  ChevronRight,
  Repeat,
  PinFilled,
  PinOutlined,
  MoreVert,
  MoreHoriz,
  Tune,
  Gear,
  Check,
  Plus,
  Close,
  Cancel,
  Blocked,
  Edit,
  Delete,
  SubtaskAdd,
  ChevronLeft,
  CheckboxBlank,    // a rounded square: "select all" while not everything is selected
  CheckboxChecked,  // the square filled with a tick: everything is selected
};

void paintTaskIcon(QPainter& p, TaskIcon icon, const QRectF& box, const QColor& color);
// An icon drawn at whatever size it is asked for, in `color`.
QIcon taskIcon(TaskIcon icon, const QColor& color);

}  // namespace qm
