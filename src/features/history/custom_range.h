#pragma once

// Custom ranges of the history page: the grain choice shown before a range exists, the bar that shows
// the chosen range, and the pickers (two bounded dates for days; year and month drop-downs for months
// and years).

#include "features/history/logic/custom_range_logic.h"

#include <QAbstractButton>
#include <QDate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace qm {

class AppLocalizations;
class ThemeController;

namespace history {

// A clickable card row: icon, title, hint and a chevron; hover and keyboard focus drawn.
class LinkRow final : public QAbstractButton {
  Q_OBJECT
 public:
  LinkRow(ThemeController& theme, QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& hint);
  void setIconPainter(std::function<void(QPainter&, const QRectF&, const QColor&)> paint);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  ThemeController& theme_;
  QString hint_;
  std::function<void(QPainter&, const QRectF&, const QColor&)> paint_;
};

class CustomGrainPicker final : public QWidget {
  Q_OBJECT
 public:
  CustomGrainPicker(ThemeController& theme, QWidget* parent = nullptr);
  void retranslate(const AppLocalizations& strings);

 Q_SIGNALS:
  void grainChosen(qm::history::CustomGrain grain);

 private:
  QLabel* prompt_;
  LinkRow* cards_[3];
};

class CustomRangeBar final : public QWidget {
  Q_OBJECT
 public:
  CustomRangeBar(ThemeController& theme, QWidget* parent = nullptr);
  void setRange(const CustomRange& range, const AppLocalizations& strings);
  void retranslate(const AppLocalizations& strings);
  QString rangeText() const;

 Q_SIGNALS:
  void pickAgain();

 private:
  ThemeController& theme_;
  QLabel* chip_;
  QLabel* text_;
  QPushButton* pick_;
};

// Asks for a range of `grain`, starting from the pickers' first values for `today`; nothing when
// cancelled.
QCoro::Task<std::optional<CustomRange>> pickCustomRangeDialog(QWidget* parent, CustomGrain grain,
                                                              std::shared_ptr<const AppLocalizations> strings,
                                                              QDate today);

}  // namespace history
}  // namespace qm
