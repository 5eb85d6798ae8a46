/*
 * Finds one longest strictly increasing subsequence in O(n log n): tailIdx keeps the smallest tail
 * for each length, and prev links each element to the one before it in its run.
 */
#include "features/tasks/keyed_rows_model.h"

namespace qm::detail {

std::vector<int> longestIncreasing(const std::vector<int>& seq) {
  std::vector<int> tailIdx;  // index into seq of the smallest tail of each length
  std::vector<int> prev(seq.size(), -1);
  for (int i = 0; i < int(seq.size()); ++i) {
    auto it = std::lower_bound(tailIdx.begin(), tailIdx.end(), seq[size_t(i)],
                               [&](int idx, int value) { return seq[size_t(idx)] < value; });
    if (it != tailIdx.begin()) prev[size_t(i)] = *(it - 1);
    if (it == tailIdx.end())
      tailIdx.push_back(i);
    else
      *it = i;
  }
  std::vector<int> out(tailIdx.size());
  // Follows prev back from the last tail, filling from the end; e.g. 3,1,2 gives indices 1,2, and
  // an empty input gives an empty result.
  int k = tailIdx.empty() ? -1 : tailIdx.back();
  for (int pos = int(out.size()) - 1; pos >= 0; --pos) {
    out[size_t(pos)] = k;
    k = prev[size_t(k)];
  }
  return out;
}

}  // namespace qm::detail
