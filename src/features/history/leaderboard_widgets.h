#pragma once

// Painted parts of the leaderboard page: the ranking of users, the distribution histogram and the
// country card. Each draws its rows itself (no widget per row), names them to screen readers and
// shows full texts as tooltips. Colours come from the theme and AppPalette only.

#include "features/history/logic/leaderboard.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace qm {

class AppLocalizations;
class ThemeController;

namespace history {

// Users of one window in server order: medal badge, flag, name (bold for the signed-in user), a
// tomato and the count, and the average per day except in the "day" window.
class LeaderboardList final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 48;

  LeaderboardList(ThemeController& theme, QWidget* parent = nullptr);
  void setRows(QList<LeaderboardRow> rows, QString window, QString myUserId,
               std::shared_ptr<const AppLocalizations> strings);
  const QList<LeaderboardRow>& rows() const { return rows_; }
  // The name as drawn for row i (the anonymity rule applied).
  QString nameAt(int i) const;
  bool isMine(int i) const;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  int rowAt(int y) const;

  ThemeController& theme_;
  QList<LeaderboardRow> rows_;
  QString window_;
  QString me_;
  std::shared_ptr<const AppLocalizations> strings_;
  int hovered_ = -1;
};

// How many users reached each pomodoro count, as bars over a "nice" vertical axis. The signed-in
// user's bar is highlighted; hovering a bar (or choosing it with the arrow keys) shows its figures.
class DistributionChart final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 210;
  static constexpr int kAxisWidth = 28;

  DistributionChart(ThemeController& theme, QWidget* parent = nullptr);
  void setPoints(QList<DistributionPoint> points, int myPomodoros, std::shared_ptr<const AppLocalizations> strings);
  // Sorted by pomodoro count.
  const QList<DistributionPoint>& points() const { return points_; }
  int selected() const { return selected_; }
  // Plot rectangle and the centre of bar i, shared by painting and hit-testing.
  QRectF plotRect() const;
  double barCentre(int i) const;
  int barAt(double x) const;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void select(int i, bool showTip);

  ThemeController& theme_;
  QList<DistributionPoint> points_;
  int myPomodoros_ = -1;
  std::shared_ptr<const AppLocalizations> strings_;
  int selected_ = -1;
};

// "Top 3 countries (per-capita)": medal badge by position, flag, localized name, users and average,
// and the total on the right, on a card.
class CountryCard final : public QWidget {
  Q_OBJECT
 public:
  CountryCard(ThemeController& theme, QWidget* parent = nullptr);
  void setCountries(QList<CountryRank> countries, std::shared_ptr<const AppLocalizations> strings);
  const QList<CountryRank>& countries() const { return countries_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  ThemeController& theme_;
  QList<CountryRank> countries_;
  std::shared_ptr<const AppLocalizations> strings_;
};

// A round place badge: places 1 to 3 in their medal colour on a faint tint of it, others in the hint
// colour on a neutral surface.
void paintMedalBadge(QPainter& p, const QRectF& box, int place, ThemeController& theme);

}  // namespace history
}  // namespace qm
