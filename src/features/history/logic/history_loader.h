#pragma once

#include "features/history/logic/history_logic.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace qm {
class PomodoroRepository;
class SessionAttributionRepository;
class TaskRepository;
}  // namespace qm

namespace qm::history {

// Loads what the history page shows for one window, through the repositories (their statements run
// on the store's worker). Each load() supersedes the ones before it: only the newest load delivers
// `loaded` or `failed`, so a quick flick through the modes never shows an older period's counts.
//
// Attributions, and the tasks they name, are read for the tomatoes of `period` only: the tag counts,
// the ranking and the detail sheets never look past the current period, while the buckets need only
// the start times of the whole window.
class HistoryLoader final : public QObject {
  Q_OBJECT
 public:
  HistoryLoader(PomodoroRepository& sessions, SessionAttributionRepository& attributions, TaskRepository& tasks,
                QObject* parent = nullptr);

  // Starts a load and returns its number (increasing). With `counted`, no tomato rows are read: the
  // window's start times and the period's per-task tallies stand in for them (the modes that only
  // chart and rank; a detail sheet then reads its own rows).
  quint64 load(Window window, Window period, bool counted = false);
  // The number of the newest load (0 before any).
  quint64 latest() const { return latest_; }
  // Whether the newest load has not delivered yet.
  bool isLoading() const { return pending_; }

 Q_SIGNALS:
  void loaded(quint64 load, const qm::history::HistoryData& data);
  void failed(quint64 load, const QString& message);

 private:
  static QCoro::Task<> run(QPointer<HistoryLoader> self, quint64 mine, Window window, Window period,
                                bool counted);

  PomodoroRepository& sessions_;
  SessionAttributionRepository& attributions_;
  TaskRepository& tasks_;
  quint64 latest_ = 0;
  bool pending_ = false;
};

}  // namespace qm::history
