#pragma once
// A call that must run on the GTK main thread, made from any thread and waited for. A call the
// main loop has not begun within the wait is given up for good: it never runs later, so its
// caller's report of failure stays true.
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace wendra::platform::gtk {

namespace main_thread_call_detail {

enum class Stage { queued, running, finished, given_up };

template <class T>
struct Call {
  std::mutex mutex;
  std::condition_variable finished;
  Stage stage = Stage::queued;
  T value{};
  std::function<T()> work;
};

template <class T>
gboolean run_call(gpointer data) {
  auto& call = *static_cast<std::shared_ptr<Call<T>>*>(data);
  {
    std::lock_guard guard(call->mutex);
    if (call->stage == Stage::given_up) return G_SOURCE_REMOVE;
    call->stage = Stage::running;
  }
  T value = call->work();
  {
    std::lock_guard guard(call->mutex);
    call->value = std::move(value);
    call->stage = Stage::finished;
  }
  call->finished.notify_all();
  return G_SOURCE_REMOVE;
}

template <class T>
void free_call(gpointer data) {
  delete static_cast<std::shared_ptr<Call<T>>*>(data);
}

}  // namespace main_thread_call_detail

// Runs `work` on the main thread and returns its value. From another thread: when the main loop
// has not begun the call within `wait`, the call is dropped and `fallback` returned; a call it
// has begun is waited for to its end.
template <class T>
T call_on_main_thread(std::function<T()> work, T fallback, std::chrono::milliseconds wait) {
  using namespace main_thread_call_detail;
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context)) return work();
  auto call = std::make_shared<Call<T>>();
  call->work = std::move(work);
  g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_call<T>, new std::shared_ptr<Call<T>>(call),
                             free_call<T>);
  std::unique_lock lock(call->mutex);
  if (!call->finished.wait_for(lock, wait, [&] { return call->stage == Stage::finished; })) {
    if (call->stage == Stage::queued) {
      call->stage = Stage::given_up;
      return fallback;
    }
    call->finished.wait(lock, [&] { return call->stage == Stage::finished; });
  }
  return std::move(call->value);
}

}  // namespace wendra::platform::gtk
