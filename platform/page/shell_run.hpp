#pragma once
// The steps of build-and-run that every desktop shell takes alike, over its own state record: it
// has `builder`, `context`, `backend`, `mutex`, `exit_code` and `restart_requested`, and the
// shell's post_task, close_task_queue and create_windows take it.
#include <memory>
#include <mutex>

#include "platform/app_context.hpp"
#include "platform/state.hpp"
#include "platform/threads.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

// The application the shell is to build and run: the builder (with a registry for its cells) and
// the context, and the backend that runs them.
template <class State>
void take_application(State& state, Builder builder, std::shared_ptr<const AppContext> context,
                      std::weak_ptr<Backend> backend) {
  state.builder = std::move(builder);
  if (!state.builder.states) state.builder.states = std::make_shared<StateRegistry>();
  state.context = std::move(context);
  state.backend = std::move(backend);
}

// Once the loop runs: the configured windows, then the setup hook once; its failure is fatal.
template <class State>
void start_application(State& state) {
  create_windows(state);
  if (!state.builder.setup) return;
  if (auto set_up = state.builder.setup(state.app_handle()); !set_up) fatal_error(set_up.error());
}

struct LoopEnd {
  bool restart = false;
  int code = 0;
};

// Queues the start, runs the event loop until exit or restart ends it, and closes the queue.
template <class State, class RunLoop>
LoopEnd run_application(State& state, RunLoop run_loop) {
  post_task(state, [&state] { start_application(state); });
  run_loop();
  close_task_queue(state);
  std::lock_guard guard(state.mutex);
  return LoopEnd{state.restart_requested, state.exit_code.value_or(0)};
}

// exit_app and restart_app: the first exit code holds; the caller then ends the loop.
template <class State>
void record_exit(State& state, int code) {
  std::lock_guard guard(state.mutex);
  if (!state.exit_code) state.exit_code = code;
}

template <class State>
void record_restart(State& state) {
  std::lock_guard guard(state.mutex);
  state.restart_requested = true;
}

}  // namespace wendra::platform
