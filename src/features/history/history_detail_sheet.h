#pragma once

// The sheet of the records behind the history: a period's (or a day's) tomatoes and harvested
// potatoes, each list by month, with the tomato details, note editing, reopening potatoes and
// deleting by selection. The sheet owns no data: it shows a snapshot and calls the page's operations,
// which write through the repositories and reload the page. A deletion closes the sheet.

#include "features/history/logic/detail_logic.h"
#include "features/history/logic/history_logic.h"

#include <QAbstractScrollArea>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace qm {

class AppLocalizations;
class SessionAttributionRepository;
class TaskRepository;
class ThemeController;

namespace history {

struct DetailOperations {
  std::function<QCoro::Task<>(QString id, QString note)> editNote;
  std::function<QCoro::Task<>(QList<QString> ids)> deleteSessions;
  std::function<QCoro::Task<>(QList<QString> ids)> deleteTasks;
  std::function<QCoro::Task<>(QList<QString> ids)> uncompleteTasks;
};

// Reads the attributions of the tomatoes and the tasks they and the potatoes' parents name.
QCoro::Task<DetailSheetData> prepareDetail(QString title, DetailItems items, SessionAttributionRepository& attributions,
                                           TaskRepository& tasks);

// Opens the sheet over `parent`'s window and completes when it has closed.
QCoro::Task<> showHistoryDetailSheet(QWidget* parent, ThemeController& theme,
                                     std::shared_ptr<const AppLocalizations> strings, DetailSheetData data,
                                     DetailOperations ops);

// A painted list of month sections (pinned month headers) and rows of tomatoes or potatoes.
class DetailList final : public QAbstractScrollArea {
  Q_OBJECT
 public:
  DetailList(ThemeController& theme, QWidget* parent = nullptr);
  void setTomatoes(const DetailSheetData* data, std::shared_ptr<const AppLocalizations> strings);
  void setPotatoes(const DetailSheetData* data, std::shared_ptr<const AppLocalizations> strings);
  void setSelection(bool selecting, const QSet<QString>* selected);
  // Ids of the rows in order.
  QList<QString> ids() const;
  // The rectangle of the row of `id` in viewport coordinates (tests click through it).
  QRect rowRect(const QString& id) const;
  QRect checkRect(const QString& id) const;

 Q_SIGNALS:
  void activated(const QString& id);    // a click or Enter on a row
  void checkClicked(const QString& id);  // the check circle of a potato, outside selection mode

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  struct Entry {
    bool header = false;
    QDate month;
    int index = -1;  // into the data's list
    QString id;
    int top = 0;
    int height = 0;
  };
  void rebuild(bool tomatoes);
  int entryAt(int y) const;  // content y
  void ensureVisible(int entry);
  void paintRow(QPainter& p, const Entry& e, const QRect& r) const;
  void paintHeader(QPainter& p, const QDate& month, const QRect& r) const;

  ThemeController& theme_;
  const DetailSheetData* data_ = nullptr;
  std::shared_ptr<const AppLocalizations> strings_;
  bool tomatoes_ = true;
  bool selecting_ = false;
  const QSet<QString>* selected_ = nullptr;
  QList<Entry> entries_;
  int contentHeight_ = 0;
  int hovered_ = -1;
  int current_ = -1;
  bool keyboardFocus_ = false;
};

// The sheet's content.
class HistoryDetailSheet final : public QWidget {
  Q_OBJECT
 public:
  HistoryDetailSheet(ThemeController& theme, std::shared_ptr<const AppLocalizations> strings, DetailSheetData data,
                     DetailOperations ops, QWidget* parent = nullptr);

  bool showingTomatoes() const { return showingTomatoes_; }
  bool isSelecting() const { return selecting_; }
  const DetailSheetData& data() const { return data_; }
  DetailList* list() const { return list_; }
  const QSet<QString>& selectedTomatoes() const { return selectedTomatoes_; }
  const QSet<QString>& selectedPotatoes() const { return selectedPotatoes_; }

 private:
  void refresh();
  void setShowingTomatoes(bool tomatoes);
  void toggleSelecting();
  void onActivated(const QString& id);
  void onSelectAll();
  QSet<QString>& shownSelection();
  static QCoro::Task<> openTomato(QPointer<HistoryDetailSheet> self, QString id);
  static QCoro::Task<> uncompleteOne(QPointer<HistoryDetailSheet> self, QString id);
  static QCoro::Task<> deleteSelection(QPointer<HistoryDetailSheet> self);
  static QCoro::Task<> uncompleteSelection(QPointer<HistoryDetailSheet> self);

  ThemeController& theme_;
  std::shared_ptr<const AppLocalizations> strings_;
  DetailSheetData data_;
  DetailOperations ops_;
  bool showingTomatoes_ = true;
  bool selecting_ = false;
  QSet<QString> selectedTomatoes_;
  QSet<QString> selectedPotatoes_;
  bool busy_ = false;

  QLabel* title_;
  QPushButton* selectButton_;
  QPushButton* tomatoTab_;
  QPushButton* potatoTab_;
  QWidget* selectRow_;
  QPushButton* selectAll_;
  QLabel* selectCount_;
  QStackedWidget* stack_;
  DetailList* list_;
  QLabel* empty_;
  QWidget* bottomBar_;
  QPushButton* uncompleteButton_;
  QPushButton* deleteButton_;
};

}  // namespace history
}  // namespace qm
