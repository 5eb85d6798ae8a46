/*
 * Builds the date and time pickers as bottom sheets: each picker widget becomes the body of a
 * PickerContent, whose OK reads the body's current value through a callback and finishes the sheet
 * with it, while Cancel finishes with an empty QVariant. pickDate and pickTime await
 * BottomSheet::show and turn an invalid result into nothing and a valid one into a QDate or QTime.
 * The calendar comes from makeCalendar, which uses PickCalendar so out-of-range days look faint,
 * and styles it from palette roles. Enter picks at once: on the calendar through its activated
 * signal, in the time field through an EnterAccepts filter.
 */
#include "features/tasks/picker_sheets.h"

#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "features/tasks/schedule_logic.h"
#include "features/tasks/task_icons.h"
#include "features/tasks/task_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/time_of_day.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace qm {
namespace {

// Qt draws the days outside the range like the others (and ignores clicks on them): here they are
// faint, so what cannot be picked looks it.
class PickCalendar final : public QCalendarWidget {
 public:
  using QCalendarWidget::QCalendarWidget;

 protected:
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
    // Days inside the range keep Qt's own painting, selection included; only the days outside are
    // drawn by hand.
    if (date >= minimumDate() && date <= maximumDate()) {
      QCalendarWidget::paintCell(painter, rect, date);
      return;
    }
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Base));
    QColor faint = palette().color(QPalette::PlaceholderText);
    // Faint means the placeholder colour at 45% of its own alpha, drawn on the plain base
    // background.
    faint.setAlphaF(faint.alphaF() * 0.45);
    painter->setPen(faint);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
  }
};

// A picker's sheet: title, body, Cancel and OK. OK finishes with what `value` reads at that moment.
class PickerContent final : public QWidget {
 public:
  // The body is reparented by the layout; value_ runs only when OK or accept() fires, so it reads
  // the picker's state at that moment.
  PickerContent(const QString& name, const QString& title, QWidget* body, std::function<QVariant()> value,
                const AppLocalizations& s)
      : value_(std::move(value)) {
    setObjectName(name);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 4, 20, 20);
    root->setSpacing(14);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("pickerTitle"));
    setTextStyle(titleLabel, TextStyle::TitleMedium);
    root->addWidget(titleLabel);
    root->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(s.cancel(), this);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    auto* ok = new QPushButton(s.confirmCap(), this);
    ok->setObjectName(QStringLiteral("pickerOk"));
    ok->setProperty("variant", QStringLiteral("filled"));
    for (QPushButton* b : {cancel, ok}) {
      b->setAccessibleName(b->text());
      b->setCursor(Qt::PointingHandCursor);
      // Neither button becomes an auto-default that Enter would press; Enter goes through the
      // calendar's activated signal or EnterAccepts instead.
      b->setAutoDefault(false);
      buttons->addWidget(b, 1);
    }
    root->addLayout(buttons);
    // An invalid QVariant is what pickDate and pickTime read as a cancel.
    connect(cancel, &QPushButton::clicked, this, [this] { BottomSheet::finish(this, QVariant()); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  }
  void accept() { BottomSheet::finish(this, value_()); }

 private:
  std::function<QVariant()> value_;
};

// Enter in the time field is OK.
class EnterAccepts final : public QObject {
 public:
  // Parented to the content, so the filter is deleted along with the sheet.
  explicit EnterAccepts(PickerContent* content) : QObject(content), content_(content) {}

 protected:
  // Only Return and Enter are swallowed; every other key reaches the time field untouched.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    content_->accept();
    return true;
  }

 private:
  PickerContent* content_;
};

}  // namespace

QCalendarWidget* makeCalendar(bool chinese, QWidget* parent) {
  auto* calendar = new PickCalendar(parent);
  // Only two locales are used here: zh_CN for Chinese, en_US for anything else.
  const QLocale locale(chinese ? QStringLiteral("zh_CN") : QStringLiteral("en_US"));
  calendar->setLocale(locale);
  // Weeks start as people of the language count them: Monday in Chinese (the locale data say Sunday
  // for China, which no Chinese calendar follows), Sunday in American English.
  calendar->setFirstDayOfWeek(chinese ? Qt::Monday : Qt::Sunday);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // The application style sheet leaves the calendar's inner table unstyled (black cells in the light
  // theme), and Qt's arrow icons are coloured images. The rules name palette roles, so a calendar made
  // before a theme change follows it.
  calendar->setStyleSheet(
      QStringLiteral("QCalendarWidget QAbstractItemView { background-color: palette(base); color: palette(text);"
                     " selection-background-color: palette(highlight); selection-color: palette(highlighted-text);"
                     " outline: 0; }"
                     "QCalendarWidget QAbstractItemView:disabled { color: palette(placeholder-text); }"
                     "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: palette(base); }"
                     "QCalendarWidget QToolButton { color: palette(text); background: transparent; border: none;"
                     " font-weight: 600; padding: 2px 6px; }"
                     "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }"
                     "QCalendarWidget QSpinBox { background: palette(base); color: palette(text); }"));
  // Weekend days take the ordinary text colour instead of Qt's own weekend colour.
  QTextCharFormat weekend;
  weekend.setForeground(calendar->palette().color(QPalette::Text));
  calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
  calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
  // The arrow icons are painted once, in the text colour the palette has when the calendar is
  // made.
  const QColor ink = calendar->palette().color(QPalette::Text);
  const std::pair<const char*, TaskIcon> arrows[] = {{"qt_calendar_prevmonth", TaskIcon::ChevronLeft},
                                                     {"qt_calendar_nextmonth", TaskIcon::ChevronRight}};
  for (const auto& [name, icon] : arrows) {
    // The buttons are found by Qt's internal object names; if one is not found, its default arrow
    // stays.
    if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(name))) {
      button->setIcon(taskIcon(icon, ink));
      button->setIconSize(QSize(18, 18));
    }
  }
  return calendar;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate start, QDate first, QDate last,
                                           std::shared_ptr<const AppLocalizations> strings) {
  // Only the exact locale name zh selects the Chinese calendar.
  const bool zh = strings->localeName() == QLatin1String("zh");
  QCalendarWidget* calendar = makeCalendar(zh);
  calendar->setObjectName(QStringLiteral("datePickerCalendar"));
  // The upper end is widened to start, so the opening day is never past it: with last May 1 and
  // start May 10, the range ends May 10.
  calendar->setDateRange(schedule::firstSelectableDate(first, start), std::max(last, start));
  calendar->setSelectedDate(start);
  calendar->setAccessibleName(pick(*strings, "Date", "日期"));
  auto* content = new PickerContent(
      QStringLiteral("datePickerSheet"), pick(*strings, "Date", "日期"), calendar,
      [calendar] { return QVariant(calendar->selectedDate()); }, *strings);
  // A double click (or Enter) on a day picks it at once.
  QObject::connect(calendar, &QCalendarWidget::activated, content, [content] { content->accept(); });
  BottomSheetOptions options;
  options.accessibleName = pick(*strings, "Date", "日期");
  const QVariant picked = co_await BottomSheet::show(parent, content, options);
  // An invalid result (Cancel, Escape or the backdrop) becomes nothing; OK's QVariant holds the
  // calendar's selected date.
  if (!picked.isValid()) co_return std::nullopt;
  co_return picked.toDate();
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, QTime start,
                                           std::shared_ptr<const AppLocalizations> strings) {
  // Seconds are dropped: a start of 14:05:37 opens as 14:05. The edit has no parent until the
  // content's layout takes it.
  auto* edit = new QTimeEdit(QTime(start.hour(), start.minute()));
  edit->setObjectName(QStringLiteral("timePickerEdit"));
  // The row's own form: the row's text and this field read the same pattern in the same locale.
  const TimeOfDayFormat clock = timeOfDayFormatFor(strings->localeName());
  edit->setLocale(clock.locale());
  edit->setDisplayFormat(clock.editFormat());
  edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // Wrapping lets a section roll over instead of stopping, e.g. the minute stepping up from 59 to
  // 00.
  edit->setWrapping(true);
  edit->setAlignment(Qt::AlignCenter);
  edit->setFont(appFont(TextStyle::DisplaySmall));
  edit->setMinimumHeight(64);
  edit->setAccessibleName(strings->scheduleTimeOfDay());
  edit->setToolTip(
      pick(*strings, "Type the time, or use the arrow keys or the mouse wheel", "输入时刻，或用方向键、鼠标滚轮调整"));
  auto* content = new PickerContent(
      QStringLiteral("timePickerSheet"), strings->scheduleTimeOfDay(), edit, [edit] { return QVariant(edit->time()); },
      *strings);
  // Enter in the field accepts the sheet with the edit's current time.
  edit->installEventFilter(new EnterAccepts(content));
  BottomSheetOptions options;
  options.accessibleName = strings->scheduleTimeOfDay();
  const QVariant picked = co_await BottomSheet::show(parent, content, options);
  if (!picked.isValid()) co_return std::nullopt;
  co_return picked.toTime();
}

}  // namespace qm
