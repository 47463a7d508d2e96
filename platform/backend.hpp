#pragma once
// The backend seam: every platform service the program uses, implemented once per desktop
// (GTK/X11 on Linux, Win32) and once in memory for tests.
//
// The program reaches its backend one way, through the application handle (`AppHandle::backend`),
// and calls its public operations: the desktop services (clipboard, keys, other programs'
// windows, threads, console) directly, the windows and pages also through the records of
// shell.hpp. The public operations keep the rules every backend shares, such as "a window
// request or an event made off the main thread is queued to the main thread", and call the
// protected `*_impl` operations that each backend implements.
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/app_context.hpp"
#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

class Backend {
 public:
  virtual ~Backend() = default;

  // Builds the application from the builder and context, runs the event loop on the calling
  // thread, creates the configured windows once the loop is ready and then calls the setup
  // hook. Returns the loop's exit code when it ends, or an error when it cannot run.
  [[nodiscard]] Result<int> build_and_run(Builder builder, std::shared_ptr<const AppContext> context);

  // ---- the main thread ----
  // Queues a one-shot task to the main thread; tasks run in the order posted, never inline.
  // False once the loop has ended (the task is dropped).
  bool post(std::function<void()> task);
  // True on the thread that runs the event loop.
  bool on_main_thread();
  // Runs the task now when on the main thread, else queues it; never waits. False when it was
  // queued to a loop that has ended.
  bool run_on_main_thread(std::function<void()> task);
  // Runs `work` on the main thread and returns its value: directly when already there, else
  // posted and waited for. A call the loop has not begun within `wait` is given up for good (it
  // never runs later) and `fallback` returned; so is a call the loop drops when it ends. A call
  // the loop has begun is waited for to its end.
  template <std::invocable F, class T = std::invoke_result_t<F>>
  T invoke(F work, std::type_identity_t<T> fallback, std::chrono::milliseconds wait = std::chrono::milliseconds::max());

  // Windows of the application, by label. Requests made off the main thread are queued to it and
  // answer whether the window exists.
  bool has_window(std::string_view label);
  bool show_window(std::string_view label);
  bool hide_window(std::string_view label);
  bool focus_window(std::string_view label);

  // Events to every page of every window; made off the main thread, queued to it.
  bool emit_to_all_pages(std::string_view event, const Json& payload);

  void exit_app(int code);
  void restart_app();

  // Desktop services around other programs' windows.
  WindowHandle foreground_window();
  [[nodiscard]] bool restore_window(WindowHandle window);         // un-minimise / un-maximise
  [[nodiscard]] bool set_foreground_window(WindowHandle window);  // raise and activate
  // True when `window` is a top-level window of this program (never a paste target).
  [[nodiscard]] bool is_own_window(WindowHandle window);

  // The clipboard as text. nullopt when it holds no text or cannot be read.
  std::optional<std::string> read_clipboard_text();
  [[nodiscard]] bool write_clipboard_text(const std::string& text);
  // A count that moves whenever the clipboard's contents change (a new owner, or its owner gone),
  // from any program; only its changes mean something. Read it before asking another program to
  // copy, then wait for it to move. Windows: the clipboard sequence number.
  std::uint64_t clipboard_change_count();
  // Waits until the count differs from `since`, at most `timeout`; true once it has.
  [[nodiscard]] bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout);

  // Key injection. Opening fails with a text when no simulator can be made.
  [[nodiscard]] Result<Unit> open_key_injection();
  [[nodiscard]] bool inject_key(const Key& key, KeyDirection direction);
  // Waits (bounded) until the keys of the capture shortcut are no longer held.
  void wait_for_shortcut_release();

  // The global shortcut plug-in: registers a system-wide combination whose events go to the
  // plug-in's handler.
  [[nodiscard]] Result<Unit> register_shortcut(const Shortcut& shortcut);

  // Tray icon with its menu.
  [[nodiscard]] Result<Unit> build_tray_icon(TrayIconSettings settings);

  // Threads. Workers are detached; the update task runs on its own thread.
  void spawn_worker(std::function<void()> work);
  void spawn_task(std::function<void()> task);

  // Console and time.
  void print_line(std::string_view line);
  void sleep_ms(unsigned milliseconds);

 protected:
  // ---- what each backend implements ----
  virtual Result<int> build_and_run_impl(Builder builder, std::shared_ptr<const AppContext> context) = 0;
  // Queues the task to the event loop; false once the loop has ended.
  virtual bool post_impl(std::function<void()> task) = 0;
  virtual bool on_main_thread_impl() = 0;

  // Window requests and events, always on the main thread.
  virtual bool has_window_impl(std::string_view label) = 0;  // any thread
  virtual bool show_window_impl(const std::string& label) = 0;
  virtual bool hide_window_impl(const std::string& label) = 0;
  virtual bool focus_window_impl(const std::string& label) = 0;
  virtual void emit_to_all_pages_impl(const std::string& event, const Json& payload) = 0;

  // Any thread, from here on.
  virtual void exit_app_impl(int code) = 0;
  virtual void restart_app_impl() = 0;
  virtual WindowHandle foreground_window_impl() = 0;
  virtual bool restore_window_impl(WindowHandle window) = 0;
  virtual bool set_foreground_window_impl(WindowHandle window) = 0;
  virtual bool is_own_window_impl(WindowHandle window) = 0;
  virtual std::optional<std::string> read_clipboard_text_impl() = 0;
  virtual bool write_clipboard_text_impl(const std::string& text) = 0;
  virtual std::uint64_t clipboard_change_count_impl() = 0;
  virtual bool wait_for_clipboard_change_impl(std::uint64_t since, std::chrono::milliseconds timeout) = 0;
  virtual Result<Unit> open_key_injection_impl() = 0;
  virtual bool inject_key_impl(const Key& key, KeyDirection direction) = 0;
  virtual void wait_for_shortcut_release_impl() {}
  virtual Result<Unit> register_shortcut_impl(const Shortcut& shortcut) = 0;
  virtual Result<Unit> build_tray_icon_impl(TrayIconSettings settings) = 0;
  virtual void spawn_worker_impl(std::function<void()> work);
  virtual void spawn_task_impl(std::function<void()> task);
  virtual void print_line_impl(std::string_view line);
  virtual void sleep_ms_impl(unsigned milliseconds);

 private:
  bool window_request(std::string_view label, bool (Backend::*request)(const std::string&));
};

namespace invoke_detail {

enum class Stage { queued, running, finished, given_up };

template <class T>
struct Call {
  std::mutex mutex;
  std::condition_variable changed;
  Stage stage = Stage::queued;
  std::optional<T> value;
};

// Shared by the copies of the posted task: when the loop drops the task unrun, the last copy's
// end tells the waiter at once.
template <class T>
struct Ticket {
  std::shared_ptr<Call<T>> call;
  explicit Ticket(std::shared_ptr<Call<T>> c) : call(std::move(c)) {}
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  ~Ticket() {
    std::lock_guard guard(call->mutex);
    if (call->stage == Stage::queued) call->stage = Stage::given_up;
    call->changed.notify_all();
  }
};

}  // namespace invoke_detail

template <std::invocable F, class T>
T Backend::invoke(F work, std::type_identity_t<T> fallback, std::chrono::milliseconds wait) {
  using namespace invoke_detail;
  if (on_main_thread()) return work();
  auto call = std::make_shared<Call<T>>();
  auto ticket = std::make_shared<Ticket<T>>(call);
  bool posted = post([ticket, work = std::move(work)]() mutable {
    auto& shared = *ticket->call;
    {
      std::lock_guard guard(shared.mutex);
      if (shared.stage != Stage::queued) return;
      shared.stage = Stage::running;
    }
    T value = work();
    {
      std::lock_guard guard(shared.mutex);
      shared.value = std::move(value);
      shared.stage = Stage::finished;
    }
    shared.changed.notify_all();
  });
  ticket.reset();
  if (!posted) return fallback;
  std::unique_lock lock(call->mutex);
  auto settled = [&] { return call->stage == Stage::finished || call->stage == Stage::given_up; };
  bool in_time = wait == std::chrono::milliseconds::max() ? (call->changed.wait(lock, settled), true)
                                                          : call->changed.wait_for(lock, wait, settled);
  if (!in_time) {
    if (call->stage == Stage::queued) {
      call->stage = Stage::given_up;
      return fallback;
    }
    call->changed.wait(lock, settled);
  }
  if (call->stage != Stage::finished) return fallback;
  return std::move(*call->value);
}

}  // namespace wendra::platform
