/*
 * Runs submitted tasks on a fixed set of threads that share one queue, oldest first.
 */
#include "main/worker_pool.h"

namespace zarel {

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Swapped out under the lock but destroyed after it is released, so destructors of captured
    // objects never run while the mutex is held.
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  // Work that never started goes before waiting for the work that did.
  dropped.clear();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs unlocked, so other threads can submit and take work meanwhile. A task must not throw:
    // an exception leaving a thread ends the process.
    task();
  }
}

}  // namespace zarel
