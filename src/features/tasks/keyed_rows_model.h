#pragma once

// A flat list model whose rows carry a unique text key. A new list of rows is applied as a diff
// against the rows shown: removals, moves (the rows off one longest run already in order move; many
// moves at once become one layout change that keeps persistent indexes), insertions and dataChanged
// for rows whose content changed. Never a reset, so views keep their scroll position, current row and
// selection across updates.
//
// Row needs: `QString key`, operator==, and `bool layoutDiffers(const Row&) const` (the row's height
// changed).

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

namespace qm {

struct RowDiffStats {
  int removed = 0, moved = 0, inserted = 0, changed = 0;
  bool relaidOut = false;  // moves beyond the threshold were applied as one layout change
};

namespace detail {
// Indices (into `seq`) of one longest strictly increasing subsequence.
std::vector<int> longestIncreasing(const std::vector<int>& seq);
}  // namespace detail

template <typename Row>
class KeyedRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  const Row& row(int i) const { return rows_[size_t(i)]; }
  // The row of a key, or -1.
  int rowOf(const QString& key) const { return rowIndex_.value(key, -1); }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  const RowDiffStats& lastDiff() const { return lastDiff_; }

 protected:
  // Beyond this many moves one layout change is cheaper for the view than single moves.
  static constexpr int kMaxSingleMoves = 32;

  // Applies `next` as a diff against the rows shown; returns whether a row changed its height.
  bool applyRows(std::vector<Row> next) {
    lastDiff_ = {};
    QHash<QString, int> nextPos;
    nextPos.reserve(qsizetype(next.size()));
    for (int i = 0; i < int(next.size()); ++i) nextPos.insert(next[size_t(i)].key, i);

    // 1. Removals, from the end so earlier indices stay valid; contiguous runs at once.
    for (int i = int(rows_.size()) - 1; i >= 0;) {
      if (nextPos.contains(rows_[size_t(i)].key)) {
        --i;
        continue;
      }
      int first = i;
      while (first > 0 && !nextPos.contains(rows_[size_t(first - 1)].key)) --first;
      this->beginRemoveRows({}, first, i);
      rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
      this->endRemoveRows();
      lastDiff_.removed += i - first + 1;
      i = first - 1;
    }

    // 2. Moves: the rows on a longest run already in order stay; every other kept row moves right
    // after its predecessor in the new order.
    std::vector<int> target(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) target[i] = nextPos.value(rows_[i].key);
    const std::vector<int> keep = detail::longestIncreasing(target);
    const int moves = int(rows_.size() - keep.size());
    if (moves > kMaxSingleMoves) {
      Q_EMIT this->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
      const QModelIndexList persistent = this->persistentIndexList();
      QList<QString> persistentKeys;
      persistentKeys.reserve(persistent.size());
      for (const auto& idx : persistent) persistentKeys << rows_[size_t(idx.row())].key;
      std::vector<size_t> order(rows_.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return target[a] < target[b]; });
      std::vector<Row> sorted;
      sorted.reserve(rows_.size());
      QHash<QString, int> sortedPos;
      for (size_t i : order) {
        sortedPos.insert(rows_[i].key, int(sorted.size()));
        sorted.push_back(std::move(rows_[i]));
      }
      rows_ = std::move(sorted);
      QModelIndexList to;
      to.reserve(persistent.size());
      for (const auto& key : persistentKeys) to << this->index(sortedPos.value(key));
      this->changePersistentIndexList(persistent, to);
      Q_EMIT this->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
      lastDiff_.moved = moves;
      lastDiff_.relaidOut = true;
    } else if (moves > 0) {
      QSet<QString> placed;
      for (int k : keep) placed.insert(rows_[size_t(k)].key);
      // Kept keys in their new order, to find each moving row's predecessor.
      std::vector<int> byTarget(rows_.size());
      for (size_t i = 0; i < byTarget.size(); ++i) byTarget[i] = int(i);
      std::sort(byTarget.begin(), byTarget.end(), [&](int a, int b) { return target[size_t(a)] < target[size_t(b)]; });
      std::vector<QString> keysInOrder;
      keysInOrder.reserve(byTarget.size());
      for (int i : byTarget) keysInOrder.push_back(rows_[size_t(i)].key);
      auto indexOfKey = [&](const QString& key) {
        for (int i = 0; i < int(rows_.size()); ++i)
          if (rows_[size_t(i)].key == key) return i;
        return -1;
      };
      for (size_t t = 0; t < keysInOrder.size(); ++t) {
        const QString& key = keysInOrder[t];
        if (placed.contains(key)) continue;
        const int from = indexOfKey(key);
        const int dest = t == 0 ? 0 : indexOfKey(keysInOrder[t - 1]) + 1;
        if (dest != from && dest != from + 1) {
          this->beginMoveRows({}, from, from, {}, dest);
          Row moving = std::move(rows_[size_t(from)]);
          rows_.erase(rows_.begin() + from);
          rows_.insert(rows_.begin() + (dest > from ? dest - 1 : dest), std::move(moving));
          this->endMoveRows();
          ++lastDiff_.moved;
        }
        placed.insert(key);
      }
    }

    // 3. Insertions: the kept rows are now a subsequence of `next` in the same order.
    std::vector<bool> inserted;
    if (rows_.size() < next.size()) {
      inserted.assign(next.size(), false);
      QSet<QString> kept;
      kept.reserve(qsizetype(rows_.size()));
      for (const auto& r : rows_) kept.insert(r.key);
      for (int i = 0; i < int(next.size());) {
        if (kept.contains(next[size_t(i)].key)) {
          ++i;
          continue;
        }
        int last = i;
        while (last + 1 < int(next.size()) && !kept.contains(next[size_t(last + 1)].key)) ++last;
        for (int k = i; k <= last; ++k) inserted[size_t(k)] = true;
        this->beginInsertRows({}, i, last);
        rows_.insert(rows_.begin() + i, std::make_move_iterator(next.begin() + i),
                     std::make_move_iterator(next.begin() + last + 1));
        this->endInsertRows();
        lastDiff_.inserted += last - i + 1;
        i = last + 1;
      }
    }

    // 4. Changed rows, as contiguous runs. Every kept row takes its new value (it may refer to the new
    // data even when it compares equal); only the changed ones are announced.
    bool heightsChanged = false;
    int runStart = -1;
    auto flush = [&](int end) {
      if (runStart < 0) return;
      Q_EMIT this->dataChanged(this->index(runStart), this->index(end - 1));
      lastDiff_.changed += end - runStart;
      runStart = -1;
    };
    for (int k = 0; k < int(next.size()); ++k) {
      if (!inserted.empty() && inserted[size_t(k)]) {
        flush(k);
        continue;
      }
      Row& current = rows_[size_t(k)];
      const bool changed = !(current == next[size_t(k)]);
      if (changed && current.layoutDiffers(next[size_t(k)])) heightsChanged = true;
      current = std::move(next[size_t(k)]);
      if (changed && runStart < 0) runStart = k;
      if (!changed) flush(k);
    }
    flush(int(next.size()));

    // The rows now stand exactly where `next` had them.
    rowIndex_ = std::move(nextPos);
    return heightsChanged;
  }

  std::vector<Row> rows_;
  QHash<QString, int> rowIndex_;
  RowDiffStats lastDiff_;
};

}  // namespace qm
