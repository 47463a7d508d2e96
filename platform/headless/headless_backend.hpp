#pragma once
// The in-memory backend: windows are records, and everything the program asks of the platform
// (events, window requests, clipboard, keys, console lines, pauses) is recorded for tests to read.
// The thread that starts the application is its main thread; tests drain its task queue.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/backend.hpp"

namespace wendra::platform {

struct EmittedEvent {
  std::string event;
  Json payload;
};

struct HeadlessWindow {
  WindowConfig config;
  bool visible = false;
  bool focused = false;
  WindowHandle handle = 0;  // its handle among the desktop's windows
};

struct CommandOutcome {
  bool ok = false;
  Json value;         // the reply, when ok
  std::string error;  // the refusal text, when not
};

class HeadlessBackend : public Backend, public std::enable_shared_from_this<HeadlessBackend> {
 public:
  using Backend::invoke;

  // ---- test side ----
  // Builds the application like build_and_run, creates the windows and runs the setup hook,
  // then returns; the calling thread is the main thread from then on. An error from the setup
  // hook is returned.
  Result<Unit> start(Builder builder, std::shared_ptr<const AppContext> context);
  AppHandle app();

  // Calls a command as a page in `window` would (own commands go to the command handler); the
  // answer given before it returns. A reply after that is recorded as "late reply <name>".
  CommandOutcome invoke(const std::string& name, const Json& args, const std::string& window = "main");

  // Runs the queued main-thread tasks (also those they post) and returns how many ran.
  std::size_t drain();
  // Waits until every worker and task started so far has ended; false when `limit` ran out.
  bool wait_for_workers(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Drains and waits until no worker runs and the queue is empty.
  bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10));

  void press_shortcut(ShortcutState state, Shortcut shortcut);
  void click_tray(const TrayEvent& event);
  void choose_menu_item(const std::string& id);
  void close_window(const std::string& label);

  // Recorded effects, in order. The action log holds one line per platform request, e.g.
  // "show preview", "clipboard write <text>", "sleep 150", "restore 42", "key control press",
  // "clipboard wait 700".
  std::vector<std::string> actions();
  std::vector<EmittedEvent> emitted();
  std::vector<std::string> printed();
  std::vector<std::string> window_labels();  // in creation order
  std::optional<HeadlessWindow> window(const std::string& label);
  std::optional<int> exit_code();
  bool restart_requested();
  std::vector<Shortcut> registered_shortcuts();
  std::optional<TrayIconSettings> tray_icon();

  // Controls.
  void set_clipboard(std::optional<std::string> text);
  void set_foreground(WindowHandle window);
  void set_key_injection_error(std::optional<std::string> error);  // simulator cannot be made
  void refuse_key_injection(bool refuse);                          // every action refused
  void set_shortcut_error(std::optional<std::string> error);
  void set_real_sleep(bool real);  // sleep for real instead of only recording
  // What the copy shortcut puts on the clipboard when it reaches the foreground program.
  void set_selection(std::optional<std::string> selected_text);
  // The foreground program puts its selection on the clipboard this long after the copy
  // shortcut (time passes with recorded sleeps and clipboard waits); 0: at once.
  void set_copy_delay(std::chrono::milliseconds delay);

 protected:
  // ---- Backend ----
  Result<int> build_and_run_impl(Builder builder, std::shared_ptr<const AppContext> context) override;
  bool post_impl(std::function<void()> task) override;
  bool on_main_thread_impl() override;
  bool has_window_impl(std::string_view label) override;
  bool show_window_impl(const std::string& label) override;
  bool hide_window_impl(const std::string& label) override;
  bool focus_window_impl(const std::string& label) override;
  void emit_to_all_pages_impl(const std::string& event, const Json& payload) override;
  void exit_app_impl(int code) override;
  void restart_app_impl() override;
  WindowHandle foreground_window_impl() override;
  bool restore_window_impl(WindowHandle window) override;
  bool set_foreground_window_impl(WindowHandle window) override;
  bool is_own_window_impl(WindowHandle window) override;
  std::optional<std::string> read_clipboard_text_impl() override;
  bool write_clipboard_text_impl(const std::string& text) override;
  std::uint64_t clipboard_change_count_impl() override;
  bool wait_for_clipboard_change_impl(std::uint64_t since, std::chrono::milliseconds timeout) override;
  Result<Unit> open_key_injection_impl() override;
  bool inject_key_impl(const Key& key, KeyDirection direction) override;
  Result<Unit> register_shortcut_impl(const Shortcut& shortcut) override;
  Result<Unit> build_tray_icon_impl(TrayIconSettings settings) override;
  void spawn_worker_impl(std::function<void()> work) override;
  void spawn_task_impl(std::function<void()> task) override;
  void print_line_impl(std::string_view line) override;
  void sleep_ms_impl(unsigned milliseconds) override;

 private:
  void record(std::string action);
  void set_clipboard_locked(std::optional<std::string> text);
  void pass_time_locked(std::chrono::milliseconds time);
  // Records "<verb> <label>" and changes the window; false when there is no such window.
  bool window_request(const std::string& label, const std::string& verb,
                      const std::function<void(HeadlessWindow&)>& change);

  std::mutex mutex_;
  std::condition_variable changed_;
  Builder builder_;
  std::shared_ptr<const AppContext> context_;
  std::thread::id main_thread_;
  bool started_ = false;
  bool loop_ended_ = false;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::string> window_order_;
  std::map<std::string, HeadlessWindow> windows_;
  std::vector<std::string> actions_;
  std::vector<EmittedEvent> emitted_;
  std::vector<std::string> printed_;
  std::optional<std::string> clipboard_;
  std::uint64_t clipboard_changes_ = 0;
  std::optional<std::string> selection_;
  std::chrono::milliseconds copy_delay_{0};
  // A copy the foreground program has not answered yet: its text and the time it still takes.
  std::optional<std::pair<std::optional<std::string>, std::chrono::milliseconds>> pending_copy_;
  WindowHandle foreground_ = 0;
  std::optional<std::string> key_injection_error_;
  bool refuse_keys_ = false;
  bool control_down_ = false;
  std::optional<std::string> shortcut_error_;
  std::vector<Shortcut> shortcuts_;
  std::optional<TrayIconSettings> tray_;
  std::optional<int> exit_code_;
  bool restart_requested_ = false;
  bool real_sleep_ = false;
  int running_workers_ = 0;
};

}  // namespace wendra::platform
