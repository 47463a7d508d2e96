#pragma once
// The main-thread task queue of a desktop shell: tasks posted from any thread are taken out one at
// a time under the shell's lock and run outside it, in the order posted. Each shell keeps the
// queue's parts in its own state and schedules the drain its own way (an idle source, a message).
#include <deque>
#include <functional>
#include <mutex>

namespace wendra::platform {

using TaskList = std::deque<std::function<void()>>;

// A shell's queue, seen through its parts; `mutex` also guards the shell's other shared fields.
struct TaskQueue {
  std::mutex& mutex;
  TaskList& tasks;
  bool& drain_pending;  // a drain is scheduled and has not yet found the queue empty
  bool& closed;         // the event loop has ended: nothing is queued any more
};

enum class TaskPosted {
  refused,         // the queue is closed; the task is dropped
  queued,          // a drain already scheduled will run it
  schedule_drain,  // queued: the caller schedules the drain that runs it
};

[[nodiscard]] TaskPosted queue_task(const TaskQueue& queue, std::function<void()> task);

// Runs the queued tasks until the queue is empty, including those posted meanwhile. A task that
// throws is a fatal error.
void drain_task_queue(const TaskQueue& queue);

// Closes the queue and drops the tasks still in it.
void close_task_queue(const TaskQueue& queue);

}  // namespace wendra::platform
