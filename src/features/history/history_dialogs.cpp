/*
 * Builds the note editor and the tomato detail dialog. editNoteDialog sets up a rounded dialog
 * with a plain-text field, awaits openDialog and returns the trimmed text only when the dialog is
 * accepted. PomodoroDetailDialog lays out label and value rows in a grid inside a scroll area, and
 * fitToContent sets the dialog's height to the wrapped fields' height, capped by the window behind
 * it. "Edit note" starts runEdit detached: it awaits editNoteDialog, hands the text to the save
 * callback, then stores the note, shows it again and emits noteChanged. QPointer checks after each
 * await stop work once the dialog is gone.
 */
#include "features/history/history_dialogs.h"

#include "base/async.h"
#include "core/theme/app_theme.h"
#include "core/theme/painted_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/mounted.h"
#include "features/history/logic/detail_logic.h"
#include "l10n/app_localizations.h"
#include "l10n/date_formats.h"
#include "l10n/time_of_day.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::history {

QCoro::Task<std::optional<QString>> editNoteDialog(QWidget* parent, std::shared_ptr<const AppLocalizations> strings,
                                                   QString current) {
  auto* dialog = new RoundedDialog(parent, strings->editNoteTitle());
  dialog->setObjectName(QStringLiteral("editNoteDialog"));
  // The dialog deletes itself once closed, so the field can vanish while this coroutine is still
  // suspended; that is why it is reached through a QPointer below.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* edit = new QPlainTextEdit(current, dialog);
  edit->setObjectName(QStringLiteral("editNoteField"));
  edit->setPlaceholderText(strings->noteContentHint());
  edit->setAccessibleName(strings->noteLabel());
  // Tab moves focus on to the buttons instead of typing a tab character into the note.
  edit->setTabChangesFocus(true);
  // The field is between three and eight lines tall, plus 16 px for frame and margins; with a line
  // spacing of 20 px that is 76 to 176 px.
  const int line = edit->fontMetrics().lineSpacing();
  edit->setMinimumHeight(line * 3 + 16);
  edit->setMaximumHeight(line * 8 + 16);
  edit->setMinimumWidth(320);
  dialog->body()->addWidget(edit);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(strings->cancel(), dialog);
  cancel->setObjectName(QStringLiteral("editNoteCancel"));
  cancel->setProperty("variant", QStringLiteral("text"));
  auto* save = new QPushButton(strings->save(), dialog);
  save->setObjectName(QStringLiteral("editNoteSave"));
  save->setProperty("variant", QStringLiteral("filled"));
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  dialog->body()->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(save, &QPushButton::clicked, dialog, &QDialog::accept);
  QPointer<QPlainTextEdit> field(edit);
  edit->setFocus();
  edit->moveCursor(QTextCursor::End);
  std::optional<QString> text;
  // The text is read when the dialog finishes, before it is deleted.
  QObject::connect(dialog, &QDialog::accepted, dialog, [&text, field] {
    if (field) text = field->toPlainText().trimmed();
  });
  const int result = co_await openDialog(dialog);
  // Cancel, Escape or closing the window yield nothing; an accepted empty or all-blank field
  // yields an empty string, which is distinct from nothing.
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return text;
}

PomodoroDetailDialog::PomodoroDetailDialog(QWidget* parent, std::shared_ptr<const AppLocalizations> strings,
                                           PomodoroSession session, QList<Task> tasks, SaveNote save)
    : RoundedDialog(parent, strings->pomodoroDetailTitle()),
      strings_(std::move(strings)),
      session_(std::move(session)),
      save_(std::move(save)),
      note_(session_.note.value_or(QString())) {
  setObjectName(QStringLiteral("pomodoroDetailDialog"));
  const AppLocalizations& s = *strings_;
  // The title row carries the tomato.
  auto* icon = new PaintedIconWidget(PaintedIcon::Tomato, 22, this);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(8);
  titleRow->addWidget(icon);
  titleRow->addStretch(1);
  // Inserted at index 0 so the icon row sits above everything else in the body.
  body()->insertLayout(0, titleRow);
  // The fields scroll only when they outgrow the window; until then the dialog grows to hold them.
  fieldsArea_ = new QScrollArea(this);
  fieldsArea_->setObjectName(QStringLiteral("detailFields"));
  fieldsArea_->setFrameShape(QFrame::NoFrame);
  // Resizable with no horizontal scroll bar, so the grid takes the area's width and its values
  // wrap instead of overflowing sideways.
  fieldsArea_->setWidgetResizable(true);
  fieldsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fieldsArea_->setFocusPolicy(Qt::NoFocus);
  fieldsArea_->viewport()->setAutoFillBackground(false);
  fields_ = new QWidget(fieldsArea_);
  fields_->setAutoFillBackground(false);
  auto* grid = new QGridLayout(fields_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  grid->setColumnStretch(1, 1);
  int row = 0;
  // Adds one label/value row and returns the value label so the caller can restyle it. The caption
  // is top-aligned so it lines up with the first line of a wrapped value.
  auto add = [&](const QString& label, const QString& value, const char* name) {
    auto* l = new QLabel(label, fields_);
    setTextStyle(l, TextStyle::BodySmall);
    auto* v = new QLabel(fields_);
    v->setObjectName(QString::fromLatin1(name));
    // A note or a title is the user's text, never markup.
    v->setTextFormat(Qt::PlainText);
    v->setText(value);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextStyle(v, TextStyle::BodyMedium);
    grid->addWidget(l, row, 0, Qt::AlignTop);
    grid->addWidget(v, row, 1);
    ++row;
    return v;
  };
  const QString lang = s.localeName();
  // A session without an end time shows a dash, so the row reads start – — .
  const QString end = session_.endedAt ? formatTimeOfDay(session_.endedAt->time(), lang) : QStringLiteral("—");
  add(s.timeLabel(),
      formatDateTime(session_.startedAt, DateSkeleton::yMd, lang) + QStringLiteral(" ") +
          formatTimeOfDay(session_.startedAt.time(), lang) + QStringLiteral(" – ") + end,
      "detailTime");
  add(s.durationLabel(), s.minutesLabel(int(session_.durationMinutes)), "detailDuration");
  // Any type other than "break" is shown as work.
  add(s.typeLabel(), session_.type == QLatin1String("break") ? s.sessionTypeBreak() : s.sessionTypeWork(), "detailType");
  QString status = session_.status;
  // Other status values are shown exactly as stored.
  if (status == QLatin1String("abandoned")) status = s.sessionStatusAbandoned();
  else if (status == QLatin1String("completed")) status = s.sessionStatusCompleted();
  add(s.statusLabel(), status, "detailStatus");
  QLabel* taskValue =
      add(s.attributedPotatoLabel(), tasks.isEmpty() ? s.noAttribution() : potatoNames(tasks), "detailTasks");
  if (!tasks.isEmpty()) {
    // Tags in the accent colour and semibold, as in the list.
    QString html;
    const QString accent = palette().color(QPalette::Link).name();
    // Each span's text is HTML-escaped before it is wrapped, so a task name cannot add markup. The
    // accessible name keeps the plain joined names.
    for (const NameSpan& span : potatoNameSpans(tasks)) {
      const QString text = span.text.toHtmlEscaped();
      html += span.tag ? QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>").arg(accent, text) : text;
    }
    taskValue->setTextFormat(Qt::RichText);
    taskValue->setText(html);
    taskValue->setAccessibleName(potatoNames(tasks));
  }
  // Created empty; showNote fills it and sets its muted state.
  noteValue_ = add(s.noteLabel(), QString(), "detailNote");
  fieldsArea_->setWidget(fields_);
  body()->addWidget(fieldsArea_);
  showNote();

  auto* buttons = new QHBoxLayout();
  auto* edit = new QPushButton(s.editNoteTitle(), this);
  edit->setObjectName(QStringLiteral("detailEditNote"));
  edit->setProperty("variant", QStringLiteral("outlined"));
  auto* close = new QPushButton(s.close(), this);
  close->setObjectName(QStringLiteral("detailClose"));
  close->setProperty("variant", QStringLiteral("filled"));
  // Enter closes the dialog.
  close->setDefault(true);
  buttons->addWidget(edit);
  buttons->addStretch(1);
  buttons->addWidget(close);
  body()->addSpacing(4);
  body()->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(edit, &QPushButton::clicked, this, [this] {
    detach(runEdit(QPointer<PomodoroDetailDialog>(this)), QStringLiteral("Note edit failed: "));
  });
  // As wide as the choice dialogs over the same window; the height follows the content.
  QWidget* window = parentWidget();
  // For a 600 px window: 560, clamped to 440. For a 300 px window: 260, raised to 300. With no
  // parent: 360.
  setFixedWidth(window ? std::clamp(window->width() - 40, 300, 440) : 360);
  // Runs again after the width is fixed: the earlier call from showNote measured the fields at the
  // old width.
  fitToContent();
}

void PomodoroDetailDialog::showNote() {
  const bool empty = note_.isEmpty();
  noteValue_->setText(empty ? strings_->noNote() : note_);
  // A missing note shows the "no note" text with the muted property; repolish makes the style
  // sheet read the changed property.
  noteValue_->setProperty("muted", empty);
  repolish(noteValue_);
  fitToContent();
}

void PomodoroDetailDialog::fitToContent() {
  // A window's minimum height ignores wrapped text: the fields' height for the dialog's width is
  // worked out here, and the dialog grows (or shrinks) to it, up to the window behind it.
  ensurePolished();
  fields_->ensurePolished();
  const QMargins outer = layout()->contentsMargins();
  // The fields get the dialog's width less the outer layout's left and right margins.
  const int fieldsWidth = width() - outer.left() - outer.right();
  // heightForWidth returns -1 for a widget with no height-for-width; that becomes 0.
  const int need = std::max(0, fields_->heightForWidth(fieldsWidth));
  fieldsArea_->setFixedHeight(need);
  // Layouts keep their last height for a width; the nested column's is stale after the change.
  auto total = [this] {
    body()->invalidate();
    layout()->invalidate();
    return heightForWidth(width());
  };
  // No scroll bar while everything fits: one that shows for a moment narrows the fields, wraps them
  // again and stays.
  fieldsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  int height = total();
  QWidget* window = parentWidget();
  // The cap is the window's height less 32, never under 320, or 640 with no window.
  const int cap = window ? std::max(320, window->height() - 32) : 640;
  if (height > cap) {
    fieldsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The fields lose the overflow, never going under 80 px. Example: need 500, total 800, cap 600
    // gives 500 − 200 = 300.
    fieldsArea_->setFixedHeight(std::max(80, need - (height - cap)));
    height = total();
  }
  // A layout that reports no height leaves the dialog's height unchanged.
  if (height <= 0) return;
  setFixedHeight(height);
}

QCoro::Task<> PomodoroDetailDialog::runEdit(QPointer<PomodoroDetailDialog> self) {
  if (!self) co_return;
  const std::optional<QString> text = co_await editNoteDialog(self, self->strings_, self->note_);
  if (!self || !text) co_return;
  // The callback and the id are copied into the coroutine so they survive even if the dialog is
  // destroyed during the save.
  SaveNote save = self->save_;
  const QString id = self->session_.id;
  co_await save(id, *text);
  // If the dialog closed during the save, the note is already stored; only the display and the
  // signal are skipped.
  if (!self) co_return;
  self->note_ = *text;
  self->showNote();
  Q_EMIT self->noteChanged(id, *text);
}

}  // namespace qm::history
