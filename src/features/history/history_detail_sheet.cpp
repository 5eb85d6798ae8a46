/*
 * Builds and runs the detail sheet for one history period, where tomatoes are pomodoro sessions
 * and potatoes are tasks. prepareDetail loads the tasks linked to each session and the tasks to
 * show, and returns a DetailSheetData. HistoryDetailSheet owns that data and shows it through a
 * DetailList, which keeps a pointer to the data and to the current tab's selection set and paints
 * a month-grouped scrolling list with a pinned header. Every state change in the sheet ends in
 * refresh(), which pushes the selection back to the list. Deleting and reopening run as detached
 * coroutines that hold a QPointer and stop once the sheet is gone.
 */
#include "features/history/history_detail_sheet.h"

#include "base/async.h"
#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/mounted.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "features/history/history_dialogs.h"
#include "features/history/history_widgets.h"
#include "features/tasks/task_icons.h"
#include "l10n/app_localizations.h"
#include "l10n/date_formats.h"
#include "l10n/time_of_day.h"
#include "data/repositories/tags.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace qm::history {
namespace {

// Fixed pixel heights for month headers and rows; entry tops are running sums of these, so
// changing them moves every row and the scroll range.
constexpr int kHeaderHeight = 30;
constexpr int kRowHeight = 52;
// Width of the leading icon or checkbox column; in the potato list a press left of this x reopens
// the task instead of activating the row.
constexpr int kLead = 44;

// Any locale whose name begins with "zh" gets the Chinese texts below; every other locale gets
// English.
bool isZh(const AppLocalizations& s) {
  return s.localeName().startsWith(QStringLiteral("zh"));
}

// Built here instead of in AppLocalizations; n is the size of the selection, so 3 gives "Mark 3 as
// not done".
QString markNotDoneText(const AppLocalizations& s, int n) {
  return isZh(s) ? QStringLiteral("取消完成 %1 个").arg(n) : QStringLiteral("Mark %1 as not done").arg(n);
}

QString deleteSelectedText(const AppLocalizations& s, int n) {
  return isZh(s) ? QStringLiteral("删除选中的 %1 个").arg(n) : QStringLiteral("Delete %1 selected").arg(n);
}

// Tick points are fractions of the box, so the mark scales with it; the unchecked outline is inset
// by half the 1.5 pen width, 0.75, so the stroke stays inside the box.
void paintCheckBox(QPainter& p, const QRectF& box, bool checked, const QColor& accent, const QColor& outline) {
  p.setRenderHint(QPainter::Antialiasing);
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(box, 4, 4);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF a(box.left() + box.width() * 0.25, box.center().y());
    const QPointF b(box.left() + box.width() * 0.43, box.bottom() - box.height() * 0.28);
    const QPointF c(box.right() - box.width() * 0.22, box.top() + box.height() * 0.3);
    p.drawPolyline(QList<QPointF>{a, b, c});
  } else {
    p.setPen(QPen(outline, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }
}

}  // namespace

// Title and items are taken by value so they stay alive across the suspensions; both repositories
// are held by reference and must outlive the task.
QCoro::Task<DetailSheetData> prepareDetail(QString title, DetailItems items, SessionAttributionRepository& attributions,
                                           TaskRepository& tasks) {
  DetailSheetData sheet;
  sheet.title = title;
  sheet.tomatoes = items.tomatoes;
  sheet.potatoes = items.potatoes;
  // Maps each session id to the ids of the tasks attributed to it; a session with several
  // attributions gets several entries, in the order the rows arrive.
  QHash<QString, QList<QString>> byId;
  // With no tomatoes the attribution query is skipped and byId stays empty.
  if (!sheet.tomatoes.isEmpty()) {
    QList<QString> ids;
    for (const PomodoroSession& s : sheet.tomatoes) ids.append(s.id);
    const QList<SessionAttribution> rows = co_await attributions.getForSessions(ids);
    for (const SessionAttribution& a : rows) byId[a.sessionId].append(a.taskId);
  }
  const QSet<QString> wanted = detailLookupIds(sheet.tomatoes, sheet.potatoes, byId);
  QHash<QString, Task> found;
  // The task lookup is skipped when no id is wanted, leaving found empty for assembleDetail.
  if (!wanted.isEmpty()) found = co_await tasks.tasksForIds(wanted);
  assembleDetail(sheet, byId, found);
  co_return sheet;
}

// ---------------------------------------------------------------------------------------------------

DetailList::DetailList(ThemeController& theme, QWidget* parent) : QAbstractScrollArea(parent), theme_(theme) {
  setObjectName(QStringLiteral("historyDetailList"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Mouse tracking lets mouseMoveEvent arrive with no button pressed, which the hover tint and
  // pointing cursor need.
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Colours are read at paint time, so a palette change only needs a repaint.
  connect(&theme_, &ThemeController::paletteChanged, viewport(), qOverload<>(&QWidget::update));
}

// Only the pointer is kept, not a copy: the data must outlive the list, and the sheet passes its
// own data_ member.
void DetailList::setTomatoes(const DetailSheetData* data, std::shared_ptr<const AppLocalizations> strings) {
  data_ = data;
  strings_ = std::move(strings);
  rebuild(true);
}

void DetailList::setPotatoes(const DetailSheetData* data, std::shared_ptr<const AppLocalizations> strings) {
  data_ = data;
  strings_ = std::move(strings);
  rebuild(false);
}

// selected points at a set owned by the sheet and is read at each paint; when the sheet switches
// tabs it must call this again with the other set.
void DetailList::setSelection(bool selecting, const QSet<QString>* selected) {
  selecting_ = selecting;
  selected_ = selected;
  viewport()->update();
}

// Flattens the month sections into one entry list whose tops are running sums. For a month with
// two rows: header at 0, rows at 30 and 82, next header at 134.
void DetailList::rebuild(bool tomatoes) {
  // The other list opens at its top; the same list rebuilt (a potato reopened) stays where it was.
  const bool switched = tomatoes != tomatoes_;
  tomatoes_ = tomatoes;
  if (switched) current_ = -1;
  entries_.clear();
  int y = 0;
  auto addHeader = [&](const QDate& month) {
    entries_.append({true, month, -1, QString(), y, kHeaderHeight});
    y += kHeaderHeight;
  };
  if (data_ && tomatoes) {
    QHash<QString, int> index;
    // Grouping may reorder the items, so each entry keeps its position in data_->tomatoes, found
    // by id; with duplicate ids the last position wins.
    for (int i = 0; i < data_->tomatoes.size(); ++i) index.insert(data_->tomatoes[i].id, i);
    for (const auto& section : groupTomatoesByMonth(data_->tomatoes)) {
      addHeader(section.month);
      for (const PomodoroSession& s : section.items) {
        entries_.append({false, section.month, index.value(s.id), s.id, y, kRowHeight});
        y += kRowHeight;
      }
    }
  } else if (data_) {
    QHash<QString, int> index;
    for (int i = 0; i < data_->potatoes.size(); ++i) index.insert(data_->potatoes[i].id, i);
    for (const auto& section : groupPotatoesByMonth(data_->potatoes)) {
      addHeader(section.month);
      for (const Task& t : section.items) {
        entries_.append({false, section.month, index.value(t.id), t.id, y, kRowHeight});
        y += kRowHeight;
      }
    }
  }
  // contentHeight_ drives the scroll range here and in resizeEvent.
  contentHeight_ = y;
  hovered_ = -1;
  // A kept current_ is dropped when the rebuilt list is shorter or the same index now lands on a
  // header, as after a potato is removed.
  if (current_ >= entries_.size() || (current_ >= 0 && entries_[current_].header)) current_ = -1;
  // For 600 px of content in a 400 px viewport the range is 0..200; content shorter than the
  // viewport gives 0..0.
  verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(kRowHeight / 2);
  if (switched) verticalScrollBar()->setValue(0);
  viewport()->update();
}

// Row ids in display order with headers skipped; the sheet uses them for select-all, the count and
// the empty state.
QList<QString> DetailList::ids() const {
  QList<QString> out;
  for (const Entry& e : entries_) {
    if (!e.header) out.append(e.id);
  }
  return out;
}

// The rect is in viewport coordinates at the current scroll; an unknown id gives a null rect,
// found by a linear scan.
QRect DetailList::rowRect(const QString& id) const {
  for (const Entry& e : entries_) {
    if (!e.header && e.id == id) return QRect(0, e.top - verticalScrollBar()->value(), viewport()->width(), e.height);
  }
  return {};
}

// A null row rect is passed through unchanged, so callers can test isNull().
QRect DetailList::checkRect(const QString& id) const {
  const QRect r = rowRect(id);
  return r.isNull() ? r : QRect(r.left(), r.top(), kLead, r.height());
}

// The scroll range and page step depend on the viewport height, so they are recomputed on every
// resize.
void DetailList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

int DetailList::entryAt(int y) const {
  // Rows are in order of their tops: a binary search finds the one under y.
  auto it = std::upper_bound(entries_.cbegin(), entries_.cend(), y, [](int v, const Entry& e) { return v < e.top; });
  // -1 above the first entry; the final test also gives -1 below the last one. With tops 0, 30, 82
  // and heights 30, 52, 52, y=100 picks entry 2 and y=200 gives -1.
  if (it == entries_.cbegin()) return -1;
  const int i = int(it - entries_.cbegin()) - 1;
  return y < entries_[i].top + entries_[i].height ? i : -1;
}

// The Base fill lets the pinned copy of the header cover rows that scroll under it.
void DetailList::paintHeader(QPainter& p, const QDate& month, const QRect& r) const {
  const AppTheme& t = theme_.theme();
  p.fillRect(r, palette().color(QPalette::Base));
  QFont f = appFont(TextStyle::LabelLarge);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(t.hint);
  p.drawText(r.adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
             formatDate(month, DateSkeleton::yMMMM, strings_ ? strings_->localeName() : QStringLiteral("en")));
  p.fillRect(QRect(r.left() + 16, r.bottom(), r.width() - 32, 1), theme_.palette().border);
}

// Needs data_ and strings_ to be non-null; paintEvent returns before reaching here otherwise.
void DetailList::paintRow(QPainter& p, const Entry& e, const QRect& r) const {
  const AppTheme& t = theme_.theme();
  const AppPalette pal = theme_.palette();
  const QString lang = strings_->localeName();
  const bool selected = selecting_ && selected_ && selected_->contains(e.id);
  // e is a reference into entries_, so its offset from the array start is its index, compared with
  // hovered_ and current_.
  const int i = int(&e - entries_.constData());
  if (selected || i == hovered_) {
    QColor tint = t.primary;
    // Selection gets a stronger tint, alpha 30, than hover, alpha 12.
    tint.setAlpha(selected ? 30 : 12);
    p.fillRect(r, tint);
  }
  const QRectF lead(r.left() + 14, r.center().y() - 10, 20, 20);
  // The month-day prefix is added only when the period spans several days; within one day only
  // times are shown.
  const bool days = data_->spansDays();
  QString title;
  QString subtitle;
  QList<NameSpan> names;  // after the subtitle: the tasks of a tomato, or a subtask's parent
  QStringList tags;
  if (tomatoes_) {
    const PomodoroSession& s = data_->tomatoes[e.index];
    if (selecting_) paintCheckBox(p, lead.adjusted(1, 1, -1, -1), selected, t.primary, t.outline);
    else paintIcon(p, PaintedIcon::Tomato, lead);
    title = tomatoTitle(s, *strings_);
    // Gives for example "09:00-09:25", with the date in front for multi-day periods; a session
    // with no end shows "—" after the dash.
    subtitle = (days ? formatDateTime(s.startedAt, DateSkeleton::Md, lang) + QStringLiteral(" ") : QString()) +
               formatTimeOfDay(s.startedAt.time(), lang) + QStringLiteral("-") +
               (s.endedAt ? formatTimeOfDay(s.endedAt->time(), lang) : QStringLiteral("—"));
    // Only sessions with attributed tasks get the arrow and the task names after the subtitle.
    const auto tasks = data_->tasksOf.constFind(s.id);
    if (tasks != data_->tasksOf.cend()) {
      subtitle += QStringLiteral("  ↳ ");
      names = potatoNameSpans(*tasks);
    }
  } else {
    const Task& k = data_->potatoes[e.index];
    if (selecting_) {
      paintCheckBox(p, lead.adjusted(1, 1, -1, -1), selected, t.primary, t.outline);
    } else {
      // The done circle; a click on it reopens the potato.
      const double d = k.parentId ? 14 : 18;
      const QRectF circle(lead.center().x() - d / 2, lead.center().y() - d / 2, d, d);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(t.primary);
      p.drawEllipse(circle);
      p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QList<QPointF>{circle.center() + QPointF(-d * 0.22, 0), circle.center() + QPointF(-d * 0.05, d * 0.18),
                                    circle.center() + QPointF(d * 0.24, -d * 0.16)});
    }
    title = k.title;
    // Tags are painted only for top-level tasks.
    if (!k.parentId) tags = decodeTags(k.tags);
    const QDateTime when = k.completedAt.value_or(k.updatedAt);
    // A task without completedAt shows only "—"; the updatedAt fallback in when is never shown.
    subtitle = k.completedAt ? (days ? formatDateTime(when, DateSkeleton::Md, lang) + QStringLiteral(" ") : QString()) +
                                   formatTimeOfDay(when.time(), lang)
                             : QStringLiteral("—");
    // A subtask always gets the arrow; its parent's name follows only when the parent was loaded
    // into data_->parents.
    if (k.parentId) {
      subtitle += QStringLiteral("  ↳");
      const auto parent = data_->parents.constFind(*k.parentId);
      if (parent != data_->parents.cend()) {
        subtitle += QStringLiteral(" ");
        names = potatoNameSpans({*parent});
      }
    }
  }
  const QFont tf = appFont(TextStyle::BodyMedium);
  const QFont sf = appFont(TextStyle::BodySmall);
  const QFontMetricsF tm(tf), sm(sf);
  const double left = r.left() + kLead + 4;
  const double right = r.right() - 16;
  // The title baseline sits 8 px below the row top plus the ascent; the subtitle baseline follows
  // the title descent, 3 px of gap and the small font's ascent.
  const double y1 = r.top() + 8 + tm.ascent();
  paintTaggedTitle(p, tags, title, left, y1, right, tf, t.primary, t.ink);
  // The subtitle goes in as the first span, so it is drawn before the task or parent names.
  names.prepend({subtitle, false});
  paintNameSpans(p, names, left, y1 + tm.descent() + 3 + sm.ascent(), right, sf, t.primary, t.hint);
  // The focus ring marks keyboard navigation only; a mouse press clears keyboardFocus_.
  if (hasFocus() && keyboardFocus_ && i == current_) {
    p.setPen(QPen(t.primary, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r).adjusted(3, 2, -3, -2), 8, 8);
  }
  Q_UNUSED(pal);
}

void DetailList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  if (!data_ || !strings_) return;
  const int offset = verticalScrollBar()->value();
  // Painting starts at the entry under the scroll offset and stops once an entry's top is below
  // the viewport.
  const int first = std::max(0, entryAt(offset));
  int pinned = -1;
  for (int i = first; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.top - offset > viewport()->height()) break;
    const QRect r(0, e.top - offset, viewport()->width(), e.height);
    if (e.header) paintHeader(p, e.month, r);
    else paintRow(p, e, r);
    // The first painted entry decides which month is pinned.
    if (pinned < 0) pinned = i;
  }
  // The month of the top row stays pinned, pushed up by the next month's header.
  if (pinned >= 0 && !entries_.isEmpty()) {
    const QDate month = entries_[pinned].month;
    int y = 0;
    for (int i = pinned + 1; i < entries_.size(); ++i) {
      if (!entries_[i].header) continue;
      // The next header pushes the pinned one up: at viewport y 20 the pinned header is drawn at
      // min(0, 20-30) = -10; at y 50 it stays at 0.
      y = std::min(0, entries_[i].top - offset - kHeaderHeight);
      break;
    }
    paintHeader(p, month, QRect(0, y, viewport()->width(), kHeaderHeight));
  }
}

void DetailList::mouseMoveEvent(QMouseEvent* e) {
  const int i = entryAt(int(e->position().y()) + verticalScrollBar()->value());
  // Only rows hover; headers clear the hover and restore the arrow cursor.
  const int hovered = i >= 0 && !entries_[i].header ? i : -1;
  // Repaints only when the hovered row changes, not on every move.
  if (hovered != hovered_) {
    hovered_ = hovered;
    viewport()->setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
  }
}

// Clears the hover tint when the pointer leaves, since no move event reports that.
void DetailList::leaveEvent(QEvent* e) {
  QAbstractScrollArea::leaveEvent(e);
  hovered_ = -1;
  viewport()->update();
}

// Presses on headers or below the content do nothing.
void DetailList::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int i = entryAt(int(e->position().y()) + verticalScrollBar()->value());
  if (i < 0 || entries_[i].header) return;
  current_ = i;
  keyboardFocus_ = false;
  // Outside selection mode, a press in the lead column of a potato asks to reopen it; every other
  // press activates the row.
  if (!selecting_ && !tomatoes_ && e->position().x() < kLead) {
    Q_EMIT checkClicked(entries_[i].id);
  } else {
    Q_EMIT activated(entries_[i].id);
  }
  viewport()->update();
}

// Leaves room for the pinned header above the row: with a top of 300 and an offset of 290 the
// offset becomes 270.
void DetailList::ensureVisible(int entry) {
  const Entry& e = entries_[entry];
  const int offset = verticalScrollBar()->value();
  if (e.top - kHeaderHeight < offset) verticalScrollBar()->setValue(e.top - kHeaderHeight);
  else if (e.top + e.height > offset + viewport()->height()) verticalScrollBar()->setValue(e.top + e.height - viewport()->height());
}

void DetailList::keyPressEvent(QKeyEvent* e) {
  // Walks from `from` in direction dir to the next non-header entry, returning `from` when there
  // is none, so the ends do not wrap.
  auto step = [this](int from, int dir) {
    for (int i = from + dir; i >= 0 && i < entries_.size(); i += dir) {
      if (!entries_[i].header) return i;
    }
    return from;
  };
  int next = current_;
  switch (e->key()) {
    case Qt::Key_Down: next = step(current_, 1); break;
    // With no current row, Up behaves like Home and goes to the first row.
    case Qt::Key_Up: next = current_ < 0 ? step(-1, 1) : step(current_, -1); break;
    case Qt::Key_Home: next = step(-1, 1); break;
    // Starting one past the end makes End land on the last row.
    case Qt::Key_End: next = step(int(entries_.size()), -1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current_ >= 0) Q_EMIT activated(entries_[current_].id);
      e->accept();
      return;
    default: QAbstractScrollArea::keyPressEvent(e); return;
  }
  keyboardFocus_ = true;
  // next is -1 when there are no rows at all, so current_ is left alone.
  if (next >= 0 && next < entries_.size()) {
    current_ = next;
    ensureVisible(next);
  }
  viewport()->update();
  e->accept();
}

// Shows the hovered row's title as a tooltip and hides it over headers; every tooltip event is
// consumed here when data is set.
bool DetailList::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip && data_) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int i = entryAt(help->pos().y() + verticalScrollBar()->value());
    if (i >= 0 && !entries_[i].header) {
      const Entry& en = entries_[i];
      QToolTip::showText(help->globalPos(),
                         tomatoes_ ? tomatoTitle(data_->tomatoes[en.index], *strings_) : data_->potatoes[en.index].title,
                         viewport());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

// ---------------------------------------------------------------------------------------------------

HistoryDetailSheet::HistoryDetailSheet(ThemeController& theme, std::shared_ptr<const AppLocalizations> strings,
                                       DetailSheetData data, DetailOperations ops, QWidget* parent)
    : QWidget(parent), theme_(theme), strings_(std::move(strings)), data_(std::move(data)), ops_(std::move(ops)) {
  setObjectName(QStringLiteral("historyDetailSheet"));
  const AppLocalizations& s = *strings_;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 4, 16, 12);
  col->setSpacing(10);

  auto* header = new QHBoxLayout();
  title_ = new QLabel(data_.title, this);
  title_->setObjectName(QStringLiteral("detailTitle"));
  title_->setWordWrap(true);
  // The title wraps but is capped at two lines plus 8 px.
  title_->setMaximumHeight(title_->fontMetrics().lineSpacing() * 2 + 8);
  setTextStyle(title_, TextStyle::TitleMedium);
  QFont tf = title_->font();
  tf.setBold(true);
  title_->setFont(tf);
  selectButton_ = new QPushButton(this);
  selectButton_->setObjectName(QStringLiteral("detailSelect"));
  selectButton_->setProperty("variant", QStringLiteral("text"));
  header->addWidget(title_, 1);
  header->addWidget(selectButton_, 0, Qt::AlignTop);
  col->addLayout(header);

  auto* tabs = new QHBoxLayout();
  tabs->setSpacing(0);
  tomatoTab_ = new QPushButton(this);
  tomatoTab_->setObjectName(QStringLiteral("detailTomatoTab"));
  potatoTab_ = new QPushButton(this);
  potatoTab_->setObjectName(QStringLiteral("detailPotatoTab"));
  for (QPushButton* b : {tomatoTab_, potatoTab_}) {
    b->setCheckable(true);
    b->setProperty("variant", QStringLiteral("chip"));
    b->setIconSize(QSize(18, 18));
    tabs->addWidget(b, 1);
  }
  tabs->setSpacing(6);
  tomatoTab_->setIcon(paintedIcon(PaintedIcon::Tomato));
  potatoTab_->setIcon(paintedIcon(PaintedIcon::Potato));
  col->addLayout(tabs);

  selectRow_ = new QWidget(this);
  auto* selectLayout = new QHBoxLayout(selectRow_);
  selectLayout->setContentsMargins(0, 0, 0, 0);
  selectAll_ = new QPushButton(s.detailSelectAll(), selectRow_);
  selectAll_->setObjectName(QStringLiteral("detailSelectAll"));
  selectAll_->setProperty("variant", QStringLiteral("text"));
  selectAll_->setAccessibleName(s.detailSelectAll());
  selectCount_ = new QLabel(selectRow_);
  selectCount_->setObjectName(QStringLiteral("detailSelectCount"));
  setTextStyle(selectCount_, TextStyle::BodySmall);
  selectLayout->addWidget(selectAll_);
  selectLayout->addStretch(1);
  selectLayout->addWidget(selectCount_);
  col->addWidget(selectRow_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  col->addWidget(divider);

  stack_ = new QStackedWidget(this);
  // The stack shows either the list or the empty label; refresh picks one from the shown ids.
  list_ = new DetailList(theme_, stack_);
  empty_ = new QLabel(stack_);
  empty_->setObjectName(QStringLiteral("detailEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  setTextStyle(empty_, TextStyle::BodySmall);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  col->addWidget(stack_, 1);

  bottomBar_ = new QWidget(this);
  auto* bottom = new QVBoxLayout(bottomBar_);
  bottom->setContentsMargins(0, 4, 0, 0);
  bottom->setSpacing(8);
  uncompleteButton_ = new QPushButton(bottomBar_);
  uncompleteButton_->setObjectName(QStringLiteral("detailUncomplete"));
  uncompleteButton_->setProperty("variant", QStringLiteral("outlined"));
  deleteButton_ = new QPushButton(bottomBar_);
  deleteButton_->setObjectName(QStringLiteral("detailDelete"));
  deleteButton_->setProperty("variant", QStringLiteral("danger"));
  bottom->addWidget(uncompleteButton_);
  bottom->addWidget(deleteButton_);
  col->addWidget(bottomBar_);

  // Each action runs as a detached coroutine holding a QPointer, so a sheet closed mid-await makes
  // the coroutine stop; the text is the prefix for a reported failure.
  connect(selectButton_, &QPushButton::clicked, this, &HistoryDetailSheet::toggleSelecting);
  connect(tomatoTab_, &QPushButton::clicked, this, [this] { setShowingTomatoes(true); });
  connect(potatoTab_, &QPushButton::clicked, this, [this] { setShowingTomatoes(false); });
  connect(selectAll_, &QPushButton::clicked, this, &HistoryDetailSheet::onSelectAll);
  connect(list_, &DetailList::activated, this, &HistoryDetailSheet::onActivated);
  connect(list_, &DetailList::checkClicked, this, [this](const QString& id) {
    detach(uncompleteOne(QPointer<HistoryDetailSheet>(this), id), QStringLiteral("Reopening failed: "));
  });
  connect(deleteButton_, &QPushButton::clicked, this, [this] {
    detach(deleteSelection(QPointer<HistoryDetailSheet>(this)), QStringLiteral("Deleting failed: "));
  });
  connect(uncompleteButton_, &QPushButton::clicked, this, [this] {
    detach(uncompleteSelection(QPointer<HistoryDetailSheet>(this)), QStringLiteral("Reopening failed: "));
  });
  // Opens on the tomato tab, which also runs the first refresh.
  setShowingTomatoes(true);
}

// Each tab keeps its own selection; both are cleared only when leaving selection mode.
QSet<QString>& HistoryDetailSheet::shownSelection() {
  return showingTomatoes_ ? selectedTomatoes_ : selectedPotatoes_;
}

void HistoryDetailSheet::setShowingTomatoes(bool tomatoes) {
  showingTomatoes_ = tomatoes;
  if (tomatoes) list_->setTomatoes(&data_, strings_);
  else list_->setPotatoes(&data_, strings_);
  refresh();
}

void HistoryDetailSheet::toggleSelecting() {
  selecting_ = !selecting_;
  if (!selecting_) {
    selectedTomatoes_.clear();
    selectedPotatoes_.clear();
  }
  refresh();
}

void HistoryDetailSheet::onSelectAll() {
  // The shown tab's selection is replaced by what toggledSelection derives from it and the shown
  // ids.
  shownSelection() = toggledSelection(shownSelection(), list_->ids());
  refresh();
}

// Every state change ends here: tab states and counts such as "(5)", the selection row, the empty
// state, the bottom actions and the busy lock are all set from the current fields.
void HistoryDetailSheet::refresh() {
  const AppLocalizations& s = *strings_;
  const AppTheme& t = theme_.theme();
  tomatoTab_->setChecked(showingTomatoes_);
  potatoTab_->setChecked(!showingTomatoes_);
  tomatoTab_->setText(s.detailTomatoes() + QStringLiteral(" (%1)").arg(data_.tomatoes.size()));
  potatoTab_->setText(s.detailTodos() + QStringLiteral(" (%1)").arg(data_.potatoes.size()));
  tomatoTab_->setAccessibleName(tomatoTab_->text());
  potatoTab_->setAccessibleName(potatoTab_->text());
  // In selection mode the button leaves it: "Done" in English, "取消" in Chinese.
  selectButton_->setText(selecting_ ? s.detailSelectDone() : s.detailSelect());
  selectButton_->setAccessibleName(selectButton_->text());
  const QList<QString> shown = list_->ids();
  QSet<QString>& sel = shownSelection();
  // Everything counts as selected when toggling would leave nothing, which also sets the
  // select-all checkbox.
  const bool all = !shown.isEmpty() && toggledSelection(sel, shown).isEmpty();
  selectRow_->setVisible(selecting_);
  selectAll_->setEnabled(!shown.isEmpty());
  selectAll_->setIcon(taskIcon(all ? TaskIcon::CheckboxChecked : TaskIcon::CheckboxBlank, t.primary));
  selectCount_->setText(QStringLiteral("%1 / %2").arg(sel.size()).arg(shown.size()));
  // Passes a pointer to the current tab's set, so the list follows a tab switch.
  list_->setSelection(selecting_, &sel);
  empty_->setText(showingTomatoes_ ? s.noPomodoroRecords() : s.noTodoRecords());
  stack_->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget*>(empty_) : list_);
  list_->setAccessibleName(showingTomatoes_ ? tomatoTab_->text() : potatoTab_->text());
  // The bottom actions appear only in selection mode with at least one item; reopening is offered
  // only for potatoes.
  const bool bar = selecting_ && !sel.isEmpty();
  bottomBar_->setVisible(bar);
  uncompleteButton_->setVisible(bar && !showingTomatoes_);
  uncompleteButton_->setText(markNotDoneText(s, int(sel.size())));
  deleteButton_->setText(deleteSelectedText(s, int(sel.size())));
  uncompleteButton_->setAccessibleName(uncompleteButton_->text());
  deleteButton_->setAccessibleName(deleteButton_->text());
  // Both actions stay disabled while a delete is running.
  uncompleteButton_->setEnabled(!busy_);
  deleteButton_->setEnabled(!busy_);
}

void HistoryDetailSheet::onActivated(const QString& id) {
  if (selecting_) {
    QSet<QString>& sel = shownSelection();
    // remove returns false when the id was absent, so a second activation deselects it.
    if (!sel.remove(id)) sel.insert(id);
    refresh();
    return;
  }
  // Outside selection mode only tomato rows open anything; activating a potato row does nothing.
  if (showingTomatoes_) detach(openTomato(QPointer<HistoryDetailSheet>(this), id), QStringLiteral("Details failed: "));
}

QCoro::Task<> HistoryDetailSheet::openTomato(QPointer<HistoryDetailSheet> self, QString id) {
  if (!self) co_return;
  const auto it = std::find_if(self->data_.tomatoes.cbegin(), self->data_.tomatoes.cend(),
                               [&id](const PomodoroSession& s) { return s.id == id; });
  if (it == self->data_.tomatoes.cend()) co_return;
  // The dialog gets the session's attributed tasks, or an empty value when there are none.
  auto* dialog = new PomodoroDetailDialog(self, self->strings_, *it, self->data_.tasksOf.value(id), self->ops_.editNote);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // A changed note updates the sheet's own copy and repaints; no rebuild is needed because row
  // positions do not change.
  QObject::connect(dialog, &PomodoroDetailDialog::noteChanged, self, [self](const QString& sid, const QString& note) {
    for (PomodoroSession& s : self->data_.tomatoes) {
      if (s.id == sid) s.note = note;
    }
    self->list_->viewport()->update();
  });
  co_await openDialog(dialog);
}

// Reopens one potato with no confirmation; if op throws, the local list is not changed and the
// error goes to detach.
QCoro::Task<> HistoryDetailSheet::uncompleteOne(QPointer<HistoryDetailSheet> self, QString id) {
  if (!self || self->busy_) co_return;
  // A local copy of the operation, so the call does not read the sheet's member while awaiting it.
  auto op = self->ops_.uncompleteTasks;
  const QList<QString> ids{id};
  co_await op(ids);
  if (!self) co_return;
  self->data_.potatoes.removeIf([&id](const Task& t) { return t.id == id; });
  self->selectedPotatoes_.remove(id);
  // Rebuilding the same tab keeps the scroll position and the current row, as rebuild only resets
  // them on a switch.
  self->setShowingTomatoes(self->showingTomatoes_);
}

QCoro::Task<> HistoryDetailSheet::deleteSelection(QPointer<HistoryDetailSheet> self) {
  if (!self || self->busy_ || self->shownSelection().isEmpty()) co_return;
  const bool tomatoes = self->showingTomatoes_;
  // The ids are taken before the confirmation, so the message count matches what is deleted.
  const QList<QString> ids(self->shownSelection().cbegin(), self->shownSelection().cend());
  const AppLocalizations& s = *self->strings_;
  const QString message =
      tomatoes ? s.confirmDeleteSelectedMsg(int(ids.size())) : s.confirmDeleteTasksMsg(int(ids.size()));
  ChoiceDialogSpec spec;
  spec.title = message;
  // Deleting is the destructive answer: the safe one is filled and Enter never deletes.
  spec.no = {s.cancel(), DialogButtonLook::Filled, {}};
  spec.yes = {s.delete_(), DialogButtonLook::Danger, {}};
  const bool sure = co_await confirmDialog(self, spec);
  if (!self || !sure) co_return;
  // busy_ blocks reentry into these actions and disables the buttons through refresh.
  self->busy_ = true;
  self->refresh();
  auto op = tomatoes ? self->ops_.deleteSessions : self->ops_.deleteTasks;
  try {
    co_await op(ids);
  } catch (...) {
    // On failure the lock is lifted if the sheet still exists, and the error is rethrown for
    // detach to report.
    if (self) {
      self->busy_ = false;
      self->refresh();
    }
    throw;
  }
  if (!self) co_return;
  // Success ends the sheet with true as its result; a failure leaves it open.
  BottomSheet::finish(self, QVariant(true));
}

// Unlike delete, reopening leaves the sheet open: it drops the reopened potatoes from the list and
// leaves selection mode.
QCoro::Task<> HistoryDetailSheet::uncompleteSelection(QPointer<HistoryDetailSheet> self) {
  if (!self || self->busy_ || self->showingTomatoes_ || self->selectedPotatoes_.isEmpty()) co_return;
  const QList<QString> ids(self->selectedPotatoes_.cbegin(), self->selectedPotatoes_.cend());
  const AppLocalizations& s = *self->strings_;
  ChoiceDialogSpec spec;
  spec.title = s.confirmUncompleteTasksMsg(int(ids.size()));
  spec.no = {s.cancel(), DialogButtonLook::Text, {}};
  spec.yes = {s.confirm(), DialogButtonLook::Filled, {}};
  const bool sure = co_await confirmDialog(self, spec);
  if (!self || !sure) co_return;
  auto op = self->ops_.uncompleteTasks;
  co_await op(ids);
  if (!self) co_return;
  const QSet<QString> gone(ids.cbegin(), ids.cend());
  self->data_.potatoes.removeIf([&gone](const Task& t) { return gone.contains(t.id); });
  self->selectedPotatoes_.clear();
  self->selecting_ = false;
  self->setShowingTomatoes(false);
}

QCoro::Task<> showHistoryDetailSheet(QWidget* parent, ThemeController& theme,
                                     std::shared_ptr<const AppLocalizations> strings, DetailSheetData data,
                                     DetailOperations ops) {
  // The title is copied before data is moved into the sheet, for the sheet's accessible name.
  const QString title = data.title;
  auto* content = new HistoryDetailSheet(theme, std::move(strings), std::move(data), std::move(ops));
  BottomSheetOptions options;
  // The sheet does not size to its content; it can take up to 85% of the available height.
  options.heightToContent = false;
  options.maxHeightFraction = 0.85;
  options.accessibleName = title;
  co_await BottomSheet::show(parent, content, options);
}

}  // namespace qm::history
