#pragma once
// The main-thread task queue of a desktop shell: tasks posted from any thread are taken out one at
// a time under the queue's lock and run outside it, in the order posted. Each shell keeps one queue
// in its state and schedules the drain its own way (an idle source, a message).
#include <deque>
#include <functional>
#include <mutex>

namespace wendra::platform {

using TaskList = std::deque<std::function<void()>>;

struct TaskQueue {
  std::mutex mutex;  // guards the fields below
  TaskList tasks;
  bool drain_pending = false;  // a drain is scheduled and has not yet found the queue empty
  bool closed = false;         // the event loop has ended: nothing is queued any more
};

enum class TaskPosted {
  refused,         // the queue is closed; the task is dropped
  queued,          // a drain already scheduled will run it
  schedule_drain,  // queued: the caller schedules the drain that runs it
};

[[nodiscard]] TaskPosted queue_task(TaskQueue& queue, std::function<void()> task);

// The drain that queue_task asked for could not be scheduled: the tasks stay queued, and the next
// post asks for a drain again instead of finding one pending for ever.
void drain_not_scheduled(TaskQueue& queue);

// Runs the queued tasks until the queue is empty, including those posted meanwhile. A task that
// throws is a fatal error.
void drain_task_queue(TaskQueue& queue);

// Closes the queue and drops the tasks still in it.
void close_task_queue(TaskQueue& queue);

}  // namespace wendra::platform
