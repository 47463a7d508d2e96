// Main-thread tasks: one queue drained by one idle source, so tasks run in the order posted
// whichever thread posted them.
#include "platform/gtk/shell_state.hpp"
#include "platform/threads.hpp"

namespace wendra::platform::gtk {

namespace {

gboolean drain_tasks(gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard guard(state.mutex);
      if (state.tasks.empty()) {
        state.drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(state.tasks.front());
      state.tasks.pop_front();
    }
    run_or_end_process("a main-thread task", task);
  }
}

}  // namespace

bool post_task(ShellState& state, std::function<void()> task) {
  bool schedule = false;
  {
    std::lock_guard guard(state.mutex);
    if (state.loop_ended) return false;
    state.tasks.push_back(std::move(task));
    if (!state.drain_scheduled) {
      state.drain_scheduled = true;
      schedule = true;
    }
  }
  if (schedule) {
    // An idle source at default priority: never run inline (even when posted from the main
    // thread), and not starved by redraws.
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_tasks, &state, nullptr);
  }
  return true;
}

void close_task_queue(ShellState& state) {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(state.mutex);
    state.loop_ended = true;
    dropped.swap(state.tasks);
  }
  // Destroyed outside the lock: a task's captures may post (and be refused) as they go.
}

}  // namespace wendra::platform::gtk
