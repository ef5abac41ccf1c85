#include "s3/transfer_workers.h"

#include <algorithm>
#include <atomic>

namespace zarel {

TransferWorkers::TransferWorkers(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

TransferWorkers::~TransferWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TransferWorkers::forEach(size_t count, const std::function<void(size_t)>& work) {
  // Each runner takes the next index until none is left, so a batch never
  // holds more threads than it has items and a slow item delays no other.
  std::atomic<size_t> next{0};
  std::mutex doneMutex;
  std::condition_variable done;
  size_t running = std::min<size_t>(count, threads_.size());
  const size_t runners = running;
  for (size_t r = 0; r < runners; ++r) {
    std::lock_guard lock(mutex_);
    tasks_.push_back([&] {
      for (size_t i = next++; i < count; i = next++) work(i);
      std::lock_guard doneLock(doneMutex);
      if (--running == 0) done.notify_one();
    });
  }
  wake_.notify_all();
  std::unique_lock lock(doneMutex);
  done.wait(lock, [&] { return running == 0; });
}

void TransferWorkers::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace zarel
