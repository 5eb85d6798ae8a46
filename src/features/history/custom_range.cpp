/*
 * Builds the history screen's custom-range widgets and dialogs. LinkRow is a hand-painted
 * clickable card; CustomGrainPicker stacks three of them and emits the grain of the one clicked.
 * CustomRangeBar shows a picked range and forwards its button's click to pickAgain, and
 * pickCustomRangeDialog opens the dialog for a grain, resolving to the range or to nullopt.
 * Colours are read from ThemeController at paint time or on paletteChanged, and strings arrive
 * only through retranslate and setRange, so a new widget shows no text until those are called.
 */
#include "features/history/custom_range.h"

#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "features/history/history_dialogs.h"
#include "features/tasks/picker_sheets.h"
#include "features/tasks/task_icons.h"
#include "l10n/app_localizations.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::history {
namespace {

}  // namespace

// WA_Hover makes entering and leaving the card repaint it, which the hover tint needs; colours are
// read at paint time, so a palette change only has to trigger update.
LinkRow::LinkRow(ThemeController& theme, QWidget* parent) : QAbstractButton(parent), theme_(theme) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&theme_, &ThemeController::paletteChanged, this, qOverload<>(&QWidget::update));
}

// The title becomes the button text and the accessible name; the hint lives only in hint_ and the
// accessible description.
void LinkRow::setTexts(const QString& title, const QString& hint) {
  setText(title);
  hint_ = hint;
  setAccessibleName(title);
  setAccessibleDescription(hint);
  update();
}

void LinkRow::setIconPainter(std::function<void(QPainter&, const QRectF&, const QColor&)> paint) {
  paint_ = std::move(paint);
  update();
}

QSize LinkRow::sizeHint() const {
  return {320, 60};
}

void LinkRow::paintEvent(QPaintEvent*) {
  const AppTheme& t = theme_.theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Insetting by half a pixel keeps the 1 px border on pixel centres, so its outer edge is not
  // clipped by the widget's rect.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = t.surface;
  // Hover and press tint the surface with 6% of the primary colour: a surface red of 1.0 and a
  // primary red of 0.4 give 0.94 + 0.024 = 0.964.
  if (underMouse() || isDown()) fill = QColor::fromRgbF(
      fill.redF() * 0.94 + t.primary.redF() * 0.06, fill.greenF() * 0.94 + t.primary.greenF() * 0.06,
      fill.blueF() * 0.94 + t.primary.blueF() * 0.06);
  p.setPen(QPen(hasFocus() ? t.primary : theme_.palette().border, hasFocus() ? 1.5 : 1));
  p.setBrush(fill);
  p.drawRoundedRect(r, 14, 14);
  // Text starts 16 px in without an icon and at 50 with one: the icon box spans 16 to 38, leaving
  // a 12 px gap.
  double left = 16;
  if (paint_) {
    paint_(p, QRectF(16, height() / 2.0 - 11, 22, 22), t.primary);
    left = 50;
  }
  const QFont tf = [] {
    QFont f = appFont(TextStyle::TitleSmall);
    f.setWeight(QFont::DemiBold);
    return f;
  }();
  const QFont hf = appFont(TextStyle::BodySmall);
  const QFontMetricsF tm(tf), hm(hf);
  // Text stops 36 px from the right edge so it never runs under the chevron, which is drawn from
  // width - 32 to width - 14; both lines are elided to right - left.
  const double right = width() - 36;
  // Title and hint are stacked with a 2 px gap, and the pair is centred vertically: for a 64 px
  // card whose two lines total 40 px, top is 12.
  const double total = tm.height() + 2 + hm.height();
  const double top = (height() - total) / 2;
  p.setFont(tf);
  p.setPen(t.ink);
  p.drawText(QPointF(left, top + tm.ascent()), tm.elidedText(text(), Qt::ElideRight, right - left));
  p.setFont(hf);
  p.setPen(t.hint);
  p.drawText(QPointF(left, top + tm.height() + 2 + hm.ascent()), hm.elidedText(hint_, Qt::ElideRight, right - left));
  paintTaskIcon(p, TaskIcon::ChevronRight, QRectF(width() - 32, height() / 2.0 - 9, 18, 18), t.hint);
}

// ---------------------------------------------------------------------------------------------------

CustomGrainPicker::CustomGrainPicker(ThemeController& theme, QWidget* parent) : QWidget(parent) {
  // The cards sit in a column capped at 360 px and centred by stretches of 1 on each side against
  // its 100; the stretches of 1 above and 2 below place them a little above the middle.
  setObjectName(QStringLiteral("customGrainPicker"));
  auto* outer = new QHBoxLayout(this);
  auto* column = new QWidget(this);
  column->setMaximumWidth(360);
  outer->addStretch(1);
  outer->addWidget(column, 100);
  outer->addStretch(1);
  auto* col = new QVBoxLayout(column);
  col->setSpacing(10);
  prompt_ = new QLabel(column);
  prompt_->setWordWrap(true);
  setTextStyle(prompt_, TextStyle::BodySmall);
  col->addStretch(1);
  col->addWidget(prompt_);
  static const char* const names[] = {"customGrainDay", "customGrainMonth", "customGrainYear"};
  // The card index doubles as the grain, since a click emits CustomGrain(i); the order day, month,
  // year must match both the enum's values and the texts set in retranslate.
  for (int i = 0; i < 3; ++i) {
    cards_[i] = new LinkRow(theme, column);
    cards_[i]->setObjectName(QString::fromLatin1(names[i]));
    cards_[i]->setFixedHeight(64);
    const TaskIcon icon = TaskIcon::Event;
    cards_[i]->setIconPainter([icon, i](QPainter& p, const QRectF& box, const QColor& c) {
      paintTaskIcon(p, icon, box, c);
      // The month and year cards carry a small count of what they pick.
      if (i > 0) {
        p.setPen(c);
        QFont f = appFont(TextStyle::LabelSmall);
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.drawText(box.adjusted(0, box.height() * 0.3, 0, 0), Qt::AlignCenter, i == 1 ? QStringLiteral("12") : QStringLiteral("Y"));
      }
    });
    connect(cards_[i], &QAbstractButton::clicked, this, [this, i] { Q_EMIT grainChosen(CustomGrain(i)); });
    col->addWidget(cards_[i]);
  }
  col->addStretch(2);
}

// The constructor sets no text, so this must run before the picker is shown and again on each
// language change.
void CustomGrainPicker::retranslate(const AppLocalizations& s) {
  prompt_->setText(s.customGrainPickPrompt());
  cards_[0]->setTexts(s.customGrainDay(), s.customGrainDayHint());
  cards_[1]->setTexts(s.customGrainMonth(), s.customGrainMonthHint());
  cards_[2]->setTexts(s.customGrainYear(), s.customGrainYearHint());
}

// ---------------------------------------------------------------------------------------------------

CustomRangeBar::CustomRangeBar(ThemeController& theme, QWidget* parent) : QWidget(parent), theme_(theme) {
  setObjectName(QStringLiteral("customRangeBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 6);
  row->setSpacing(8);
  chip_ = new QLabel(this);
  chip_->setObjectName(QStringLiteral("customRangeGrain"));
  setTextStyle(chip_, TextStyle::LabelMedium);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("customRangeText"));
  setTextStyle(text_, TextStyle::BodySmall);
  // Ignoring the horizontal size hint lets a long range be cut off instead of widening the bar;
  // the full text stays available in the tool tip set by setRange.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  pick_ = new QPushButton(this);
  pick_->setObjectName(QStringLiteral("customRangePick"));
  pick_->setProperty("variant", QStringLiteral("text"));
  row->addWidget(chip_);
  row->addWidget(text_, 1);
  row->addWidget(pick_);
  connect(pick_, &QPushButton::clicked, this, &CustomRangeBar::pickAgain);
  // The style sheet bakes in the theme's colours, so it is rebuilt on every palette change and
  // once now for the current theme.
  auto recolor = [this] {
    const AppTheme& t = theme_.theme();
    chip_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 10px; }")
                             .arg(t.primaryContainer.name(QColor::HexArgb), t.onPrimaryContainer.name(QColor::HexArgb)));
    pick_->setIcon(taskIcon(TaskIcon::Edit, t.primary));
  };
  connect(&theme_, &ThemeController::paletteChanged, this, recolor);
  recolor();
}

// Chip and text are localised with the strings passed here; retranslate does not touch them, so
// after a language change setRange must be called again.
void CustomRangeBar::setRange(const CustomRange& range, const AppLocalizations& s) {
  chip_->setText(grainName(range.grain, s));
  const QString text = customRangeText(range, s);
  text_->setText(text);
  text_->setToolTip(text);
  text_->setAccessibleName(text);
}

void CustomRangeBar::retranslate(const AppLocalizations& s) {
  pick_->setText(s.customRangePickAction());
  pick_->setAccessibleName(s.customRangePickAction());
}

QString CustomRangeBar::rangeText() const {
  return text_->text();
}

// ---------------------------------------------------------------------------------------------------

namespace {

// Both edits start from initialDayRange(today) and accept dates from the first of January of
// kFirstPickYear through today, so no future day can be picked.
QCoro::Task<std::optional<CustomRange>> pickDays(QWidget* parent, std::shared_ptr<const AppLocalizations> s,
                                                 QDate today) {
  const CustomRange initial = initialDayRange(today);
  auto* dialog = new RoundedDialog(parent, s->customRangePickHint());
  dialog->setObjectName(QStringLiteral("customDayRangeDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* grid = new QGridLayout();
  // The reference captures are used only while the dialog is built, before the coroutine first
  // suspends.
  auto makeEdit = [&](const QDate& value, const char* name, const QString& label, int row) {
    auto* l = new QLabel(label, dialog);
    setTextStyle(l, TextStyle::BodyMedium);
    auto* e = new QDateEdit(value, dialog);
    e->setObjectName(QString::fromLatin1(name));
    e->setCalendarPopup(true);
    // The popup is the schedule sheet's calendar: the theme's colours, faint days that cannot be
    // picked, the language's week start.
    e->setCalendarWidget(makeCalendar(s->localeName() == QLatin1String("zh")));
    e->setDateRange(QDate(kFirstPickYear, 1, 1), today);
    e->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    e->setAccessibleName(label);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  QDateEdit* from = makeEdit(initial.start, "customRangeFrom", s->customRangeStart(), 0);
  QDateEdit* to = makeEdit(initial.end, "customRangeTo", s->customRangeEnd(), 1);
  dialog->body()->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(s->cancel(), dialog);
  cancel->setObjectName(QStringLiteral("customRangeCancel"));
  cancel->setProperty("variant", QStringLiteral("text"));
  auto* confirm = new QPushButton(s->confirm(), dialog);
  confirm->setObjectName(QStringLiteral("customRangeConfirm"));
  confirm->setProperty("variant", QStringLiteral("filled"));
  confirm->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  dialog->body()->addLayout(buttons);
  // Confirm is enabled only while the start is not after the end; equal dates give a one-day
  // range.
  auto validate = [from, to, confirm] { confirm->setEnabled(from->date() <= to->date()); };
  QObject::connect(from, &QDateEdit::dateChanged, dialog, validate);
  QObject::connect(to, &QDateEdit::dateChanged, dialog, validate);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  std::optional<CustomRange> picked;
  // The dates are copied on accepted, while the edits still exist, because the dialog deletes
  // itself when closed; picked lives in the coroutine frame, which stays alive while openDialog is
  // awaited.
  QObject::connect(dialog, &QDialog::accepted, dialog, [&picked, from, to] {
    picked = CustomRange{CustomGrain::Day, from->date(), to->date()};
  });
  // Any result other than Accepted, such as cancelling or closing the dialog, resolves to nullopt.
  if (co_await openDialog(dialog) != QDialog::Accepted) co_return std::nullopt;
  co_return picked;
}

QCoro::Task<std::optional<CustomRange>> pickYearsOrMonths(QWidget* parent, CustomGrain grain,
                                                          std::shared_ptr<const AppLocalizations> s, QDate today) {
  // One dialog serves both grains: for years the month boxes are built but hidden, and rangeOf
  // turns the final pick into a range.
  const bool months = grain == CustomGrain::Month;
  auto* dialog = new RoundedDialog(parent, months ? s->customRangeMonthDialogTitle() : s->customRangeYearDialogTitle());
  dialog->setObjectName(QStringLiteral("customYearMonthDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The pick is shared so that the lambdas, which copy their captures, all edit and validate the
  // same state.
  auto pick = std::make_shared<YearMonthPick>(initialPick(grain, today));
  auto* grid = new QGridLayout();
  auto* confirm = new QPushButton(s->confirm(), dialog);
  struct Row {
    QComboBox* year;
    QComboBox* month;
  };
  // The signal blocker keeps the clear and refill from emitting currentIndexChanged, which would
  // write a passing month into the pick; the selection shown is the given month after clampMonth.
  auto fillMonths = [today](QComboBox* box, int year, int month) {
    const QSignalBlocker block(box);
    box->clear();
    for (int m : monthsOffered(year, today)) box->addItem(QString::number(m), m);
    box->setCurrentIndex(box->findData(clampMonth(year, month, today)));
  };
  auto makeRow = [&](const QString& label, int row, bool from) {
    auto* l = new QLabel(label, dialog);
    setTextStyle(l, TextStyle::BodyMedium);
    auto* year = new QComboBox(dialog);
    year->setObjectName(from ? QStringLiteral("customRangeFromYear") : QStringLiteral("customRangeToYear"));
    year->setAccessibleName(label);
    for (int y : yearsOffered(today)) year->addItem(QString::number(y), y);
    year->setCurrentIndex(year->findData(from ? pick->fromY : pick->toY));
    auto* month = new QComboBox(dialog);
    month->setObjectName(from ? QStringLiteral("customRangeFromMonth") : QStringLiteral("customRangeToMonth"));
    month->setAccessibleName(label);
    fillMonths(month, from ? pick->fromY : pick->toY, from ? pick->fromM : pick->toM);
    month->setVisible(months);
    grid->addWidget(l, row, 0);
    grid->addWidget(year, row, 1);
    grid->addWidget(month, row, 2);
    return Row{year, month};
  };
  const Row fromRow = makeRow(s->customRangeStart(), 0, true);
  const Row toRow = makeRow(s->customRangeEnd(), 1, false);
  auto validate = [pick, grain, confirm] { confirm->setEnabled(isValidPick(grain, *pick)); };
  // A year change first clamps the stored month for the new year, then rebuilds that row's month
  // list around it, so the pick and the box never disagree.
  auto wire = [&](const Row& r, bool from) {
    QObject::connect(r.year, &QComboBox::currentIndexChanged, dialog, [=] {
      int& y = from ? pick->fromY : pick->toY;
      int& m = from ? pick->fromM : pick->toM;
      y = r.year->currentData().toInt();
      m = clampMonth(y, m, today);
      fillMonths(r.month, y, m);
      validate();
    });
    QObject::connect(r.month, &QComboBox::currentIndexChanged, dialog, [=] {
      (from ? pick->fromM : pick->toM) = r.month->currentData().toInt();
      validate();
    });
  };
  wire(fromRow, true);
  wire(toRow, false);
  dialog->body()->addLayout(grid);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(s->cancel(), dialog);
  cancel->setObjectName(QStringLiteral("customRangeCancel"));
  cancel->setProperty("variant", QStringLiteral("text"));
  confirm->setObjectName(QStringLiteral("customRangeConfirm"));
  confirm->setProperty("variant", QStringLiteral("filled"));
  confirm->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  dialog->body()->addLayout(buttons);
  // Runs once so that confirm reflects the initial pick before any change is made.
  validate();
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  if (co_await openDialog(dialog) != QDialog::Accepted) co_return std::nullopt;
  co_return rangeOf(grain, *pick);
}

}  // namespace

// Day ranges use the date-edit dialog; every other grain goes to the year and month dialog.
QCoro::Task<std::optional<CustomRange>> pickCustomRangeDialog(QWidget* parent, CustomGrain grain,
                                                              std::shared_ptr<const AppLocalizations> strings,
                                                              QDate today) {
  if (grain == CustomGrain::Day) co_return co_await pickDays(parent, strings, today);
  co_return co_await pickYearsOrMonths(parent, grain, strings, today);
}

}  // namespace qm::history
