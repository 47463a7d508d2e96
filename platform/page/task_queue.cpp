/*
 * Posts, drains and closes the queue under its one lock. queue_task tells the caller whether to
 * schedule a drain, drain_task_queue runs tasks outside the lock until empty, and close_task_queue
 * makes later posts refused.
 */
#include "platform/page/task_queue.hpp"

#include "platform/threads.hpp"

namespace wendra::platform {

TaskPosted queue_task(TaskQueue& queue, std::function<void()> task) {
  std::lock_guard guard(queue.mutex);
  if (queue.closed) return TaskPosted::refused;
  queue.tasks.push_back(std::move(task));
  if (queue.drain_pending) return TaskPosted::queued;
  queue.drain_pending = true;
  return TaskPosted::schedule_drain;
}

void drain_not_scheduled(TaskQueue& queue) {
  std::lock_guard guard(queue.mutex);
  queue.drain_pending = false;
}

void drain_task_queue(TaskQueue& queue) {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard guard(queue.mutex);
      if (queue.tasks.empty()) {
        // Cleared under the lock that found the queue empty, so a post racing this return sees no
        // drain pending and asks for a new one.
        queue.drain_pending = false;
        return;
      }
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
    }
    run_or_end_process("a main-thread task", task);
  }
}

void close_task_queue(TaskQueue& queue) {
  TaskList dropped;
  {
    std::lock_guard guard(queue.mutex);
    queue.closed = true;
    dropped.swap(queue.tasks);
  }
  // Destroyed outside the lock: a task's captures may post (and be refused) as they go.
}

}  // namespace wendra::platform
