#pragma once

// The leaderboard tab of the history page: a header with the counting note, the board's age and a
// refresh button; five window tabs (Today first each time the view is built); and per window the
// loading, failure (with Retry), empty or content state of `leaderboardProvider`.
//
// - It reads and never writes: refresh and Retry only invalidate the cache.
// - It redraws from the provider's state; a fetch starts when the view is shown and the cache is
//   stale, and the age in the header follows the clock while shown.

#include <QPointer>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace qm {

class AppLocalizations;
class Registry;
class ThemeController;

namespace history {

class CountryCard;
class DistributionChart;
class LeaderboardList;
class LeaderboardNotifier;

class LeaderboardView final : public QWidget {
  Q_OBJECT
 public:
  enum class PageState { Loading, Failure, Empty, Content };

  LeaderboardView(Registry& registry, ThemeController& theme, QWidget* parent = nullptr);
  ~LeaderboardView() override;

  // The window kind of the selected tab ("day" first).
  QString window() const;
  void setWindow(int index);
  PageState pageState() const { return state_; }
  LeaderboardList* list() const { return list_; }
  DistributionChart* chart() const { return chart_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void buildUi();
  void retranslate();
  void render();
  void renderHeader();
  std::shared_ptr<const AppLocalizations> strings() const;

  Registry& registry_;
  ThemeController& theme_;
  LeaderboardNotifier& notifier_;
  int window_ = 0;
  PageState state_ = PageState::Loading;

  QLabel* subtitle_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QButtonGroup* tabs_ = nullptr;
  QList<QPushButton*> tabButtons_;
  QStackedWidget* body_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QWidget* failure_ = nullptr;
  QLabel* failureTitle_ = nullptr;
  QLabel* errorText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QLabel* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  LeaderboardList* list_ = nullptr;
  QLabel* chartTitle_ = nullptr;
  DistributionChart* chart_ = nullptr;
  QLabel* rankLine_ = nullptr;
  CountryCard* countries_ = nullptr;
  QTimer* ageTimer_ = nullptr;
};

}  // namespace history
}  // namespace qm
