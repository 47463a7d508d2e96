// Main-thread tasks: one queue drained by one idle source, so tasks run in the order posted
// whichever thread posted them.
#include "platform/gtk/shell_state.hpp"
#include "platform/page/task_queue.hpp"

namespace wendra::platform::gtk {

namespace {

gboolean drain_tasks(gpointer data) {
  drain_task_queue(static_cast<ShellState*>(data)->tasks);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool post_task(ShellState& state, std::function<void()> task) {
  TaskPosted posted = queue_task(state.tasks, std::move(task));
  if (posted == TaskPosted::schedule_drain) {
    // An idle source at default priority: never run inline (even when posted from the main
    // thread), and not starved by redraws.
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_tasks, &state, nullptr);
  }
  return posted != TaskPosted::refused;
}

void close_task_queue(ShellState& state) { platform::close_task_queue(state.tasks); }

}  // namespace wendra::platform::gtk
