#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarel {

// Threads that carry the items of transfer batches. They live as long as the
// object, so each keeps its HTTP connections between batches.
class TransferWorkers {
 public:
  explicit TransferWorkers(unsigned threads);
  ~TransferWorkers();
  TransferWorkers(const TransferWorkers&) = delete;
  TransferWorkers& operator=(const TransferWorkers&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Calls `work` once for each index below `count`, at most size() at a
  // time, and returns when all calls have. `work` must not throw.
  void forEach(size_t count, const std::function<void(size_t)>& work);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zarel
