#pragma once
// What the Win32 shell keeps while it runs, and the functions of its files over it.
#include <windows.h>

#include <WebView2.h>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/page/access_check.hpp"
#include "platform/app_context.hpp"
#include "platform/deep_links.hpp"
#include "platform/page/page_subscriptions.hpp"
#include "platform/page/task_queue.hpp"
#include "platform/types.hpp"
#include "platform/win32/com_ptr.hpp"
#include "platform/win32/event_registration.hpp"
#include "platform/win32/backend.hpp"

namespace wendra::platform::win32 {

struct ShellState;

// A window's record: made with its window, owned by it and let go when it is destroyed.
struct PageWindow {
  ShellState* shell = nullptr;
  std::string label;
  WindowConfig config;
  HWND window = nullptr;
  // The window's web view, once its controller has been created.
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  // Counts the documents the view has started: an answer to a call of a document that has gone
  // is dropped, so it cannot settle a call of the next one.
  std::uint64_t document = 0;
  // The view's event handlers: the last member, so they are removed before the view goes.
  std::vector<EventRegistration> events;

  PageWindow() = default;
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;
  ~PageWindow();
};

struct ShellState {
  ShellOptions options;
  Builder builder;
  std::shared_ptr<const AppContext> context;
  std::weak_ptr<Backend> backend;
  DWORD main_thread = 0;

  // The message-only window that carries main-thread tasks and the hot key.
  HWND message_window = nullptr;
  // Windows by label, in creation order; only touched on the main thread.
  std::map<std::string, PageWindow*> windows;
  std::vector<std::string> window_order;
  // The shared web-view environment, once created; the loader stays loaded while it lives.
  HMODULE webview_loader = nullptr;
  ComPtr<ICoreWebView2Environment> environment;
  // Views whose render process failed, waiting for their reload; the browser process failed and
  // the views are being made again.
  std::set<std::string> failed_views;
  bool remaking_views = false;

  // Readable from any thread.
  std::mutex mutex;
  std::set<std::string> live_labels;
  std::optional<int> exit_code;
  bool restart_requested = false;
  // Main-thread tasks, posted from any thread.
  TaskQueue tasks;
  // Links of the program's URL scheme: the start link and later hand-overs.
  DeepLinks deep_links;
  // Event subscriptions of the pages.
  PageSubscriptions subscriptions;

  bool on_main_thread() const { return GetCurrentThreadId() == main_thread; }
  AppHandle app_handle() const;
};

// main_thread_queue.cpp: tasks posted from any thread, run on the message loop in order.
Result<HWND> create_message_window(ShellState& state);
bool post_task(ShellState& state, std::function<void()> task);
void close_task_queue(ShellState& state);
// The message loop; returns when exit_app or restart_app ended it.
void run_message_loop();
// Ends the loop from any thread.
void end_message_loop(ShellState& state);

// shell_windows.cpp: the configured windows, and their views once the environment is ready.
void create_windows(ShellState& state);
void create_page_windows(ShellState& state);
PageWindow* find_page_window(ShellState& state, const std::string& label);
bool show_page_window(ShellState& state, const std::string& label);
bool hide_page_window(ShellState& state, const std::string& label);
bool focus_page_window(ShellState& state, const std::string& label);

// web_context.cpp: the WebView2 loader beside the program and the one environment.
// Fails with a text when no WebView2 runtime can be used.
[[nodiscard]] Result<Unit> load_webview_runtime(ShellState& state);
// Creates the environment (asynchronously, on the main thread's loop) and then calls `ready`; a
// failure ends the program as a missing runtime does.
void create_web_context(ShellState& state, std::function<void()> ready);
std::wstring user_data_folder(const AppContext& context);

// missing_runtime.cpp: tells the user that the web views cannot run (a message box) and gives the
// text for standard error.
std::string report_missing_runtime(const std::string& detail);

// web_views.cpp: one view per window, sized to its client area.
void create_web_view(ShellState& state, PageWindow& page);
void create_web_views(ShellState& state);
void fit_web_view(PageWindow& page);

// asset_scheme.cpp: the embedded page under the local origin.
void serve_assets(ShellState& state, PageWindow& page);

// page_calls.cpp: a page's command call, from its web message.
void connect_page_calls(ShellState& state, PageWindow& page);

// page_events.cpp
void emit_to_page(PageWindow& page, const std::string& event, const Json& payload);
void emit_to_every_page(ShellState& state, const std::string& event, const Json& payload);

// platform_commands.cpp: "plugin:<module>|<command>" calls that passed the access check.
void run_platform_command(ShellState& state, PageWindow& page, const std::string& key, const Json& args,
                          const Reply& reply);

// window_queries.cpp: the shared window and web-view query tables over this shell's records.
using WindowQuery = Json (*)(ShellState&, PageWindow&, const Json&);
const std::map<std::string, WindowQuery>& window_queries();
const std::map<std::string, WindowQuery>& webview_queries();

// navigation.cpp: the views stay on the local origin; outside addresses go to the browser when the
// opener's scope allows them.
void keep_views_local(ShellState& state, PageWindow& page);

// url_opener.cpp: false when the system could not open `url`.
bool open_with_default_handler(const std::string& url);

// web_process_crash.cpp
void watch_web_process(ShellState& state, PageWindow& page);

// single_instance.cpp: `first` in the first instance (which then listens for later starts); in a
// later one, which has handed over its link (or asked to show main), `handed_over` once the
// running instance took it, `unanswered` when it did not (a line says so).
InstanceClaim claim_single_instance(const AppContext& context, const std::optional<std::string>& link,
                                    std::function<void(std::optional<std::string>)> on_handed);
// The hand-over pipe of the program with this identifier, for the current user and session.
std::wstring instance_pipe_name(const std::string& identifier);
// The mutex that marks the first instance.
std::wstring instance_mutex_name(const std::string& identifier);
// The arguments the process was started with, its own path first.
std::vector<std::string> process_arguments();

}  // namespace wendra::platform::win32
