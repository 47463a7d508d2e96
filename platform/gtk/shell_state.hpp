#pragma once
// What the GTK shell keeps while it runs, and the functions of its files over it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/backend.hpp"
#include "platform/types.hpp"

namespace wendra::platform::gtk {

// The script world of the bridge's channel: the only world with the message handler.
inline constexpr const char* bridge_world = "wendra-bridge";

struct ShellState;

// A window's record: made with its window and let go when the window is destroyed.
struct PageWindow {
  ShellState* shell = nullptr;
  std::string label;
  WindowConfig config;
  // Owned by GTK (the window by its list of top-levels, the view by the window); null once the
  // window is destroyed.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GObjectPtr<WebKitUserContentManager> content;
  // Handlers of the window, the view and the content manager that get this record: the last
  // member, so they are disconnected before anything else of the record goes.
  std::vector<SignalConnection> connections;
};

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

struct ShellState {
  ShellOptions options;
  Builder builder;
  std::shared_ptr<const AppContext> context;
  std::weak_ptr<Backend> backend;
  std::thread::id main_thread;

  std::unique_ptr<GMainLoop, MainLoopUnref> loop;
  GObjectPtr<WebKitWebContext> web_context;
  // Windows by label; only touched on the main thread.
  std::map<std::string, std::unique_ptr<PageWindow>> windows;
  std::vector<std::string> window_order;
  // Handlers of shell-wide objects (the web context, automation sessions) that get this state:
  // disconnected before the context and the windows go.
  std::vector<SignalConnection> connections;

  // Readable from any thread.
  std::mutex mutex;
  std::set<std::string> live_labels;
  std::optional<int> exit_code;
  bool restart_requested = false;

  // Main-thread tasks, posted from any thread.
  TaskQueue tasks;

  // Event subscriptions of the pages.
  PageSubscriptions subscriptions;

  // Links of the program's URL scheme: the start link and later hand-overs.
  DeepLinks deep_links;

  // Views whose web process ended, waiting for their reload.
  std::set<std::string> crashed;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
  AppHandle app_handle() const;
};

// main_thread_queue.cpp
bool post_task(ShellState& state, std::function<void()> task);
void close_task_queue(ShellState& state);

// web_context.cpp: the context with its data manager, asset scheme and settings.
GObjectPtr<WebKitWebContext> make_web_context(ShellState& state);
std::string default_data_directory(const AppContext& context);

// asset_scheme.cpp
void register_asset_scheme(ShellState& state, WebKitWebContext* web_context);

// shell_windows.cpp
void create_windows(ShellState& state);
PageWindow* find_page_window(ShellState& state, const std::string& label);
bool show_page_window(ShellState& state, const std::string& label);
bool hide_page_window(ShellState& state, const std::string& label);
bool focus_page_window(ShellState& state, const std::string& label);

// page_bridge_script.cpp: the page's bridge (its own world) and the channel to the message
// handler (the bridge's world), both for the top frame only.
std::string page_bridge_script(const std::string& label);
std::string page_channel_script();
std::string dispatch_script(const std::string& event, const Json& payload);

// page_calls.cpp: a page's command call, from the bridge's message handler.
void connect_page_calls(ShellState& state, PageWindow& page);

// page_events.cpp
void emit_to_page(PageWindow& page, const std::string& event, const Json& payload);
void emit_to_every_page(ShellState& state, const std::string& event, const Json& payload);

// platform_commands.cpp: "plugin:<module>|<command>" calls that passed the access check.
void run_platform_command(ShellState& state, PageWindow& page, const std::string& key, const Json& args,
                          const Reply& reply);
// The keys run_platform_command carries out; other granted keys answer "not supported".
std::vector<std::string> provided_platform_commands();

// url_opener.cpp: the reason when nothing could open `url`.
Result<Unit> open_in_default_handler(const std::string& url);
// The same, writing one line with the reason when it fails.
bool open_with_default_handler(const std::string& url);

// backend.cpp: the arguments the process was started with, its own path first.
std::vector<std::string> process_arguments();

// web_process_crash.cpp
void watch_web_process(ShellState& state, PageWindow& page);

}  // namespace wendra::platform::gtk
