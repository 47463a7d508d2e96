#pragma once
// What the fake knows: the environment the shell asked for, every view it made (numbered in creation
// order from 0, kept after they close so a test can still look), and the log of what the shell did
// to them. The view records are touched only on their own (UI) thread; the registry's lists are
// guarded, since the control may read them from another thread before any UI thread exists.
#include <windows.h>
// after windows.h, which it needs
#include <WebView2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_object.hpp"

namespace fake_webview2 {

struct CustomScheme {
  std::string scheme;
  bool treat_as_secure = false;
  bool has_authority = false;
  std::vector<std::string> allowed_origins;
};

struct EnvironmentRecord {
  std::optional<std::string> user_data_folder;
  std::optional<std::string> browser_folder;
  std::optional<std::string> additional_arguments;
  std::optional<std::string> language;
  std::vector<CustomScheme> custom_schemes;
};

INT64 next_event_token();

// The handlers of one event, each held by a reference until removed or the view closes.
template <typename Handler>
class HandlerList {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    token->value = next_event_token();
    entries_.emplace_back(token->value, ComRef<Handler>::retain(handler));
    return S_OK;
  }
  // An unknown token is no error, as with the runtime.
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // The handlers now: one may remove itself (or another) while the list is raised.
  std::vector<ComRef<Handler>> snapshot() const {
    std::vector<ComRef<Handler>> handlers;
    for (const auto& entry : entries_) handlers.push_back(entry.second);
    return handlers;
  }
  // Moved out first: a handler's release may call back into the view.
  void clear() {
    auto released = std::move(entries_);
    entries_.clear();
  }

 private:
  std::vector<std::pair<INT64, ComRef<Handler>>> entries_;
};

struct ResourceFilter {
  std::string uri;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
};

struct ViewRecord {
  int index = 0;
  DWORD thread = 0;       // the view answers only on this thread
  HWND window = nullptr;  // that thread's message window
  HWND parent = nullptr;
  std::string uri = "about:blank";  // a new view shows a blank page until navigated
  RECT bounds{};
  bool visible = true;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  std::map<std::string, bool> settings;
  std::vector<std::pair<std::string, std::string>> scripts;  // id, script
  std::vector<ResourceFilter> filters;
  bool closed = false;
  ICoreWebView2* web_view = nullptr;  // the live web view object (not owned), the events' sender

  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  HandlerList<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
  HandlerList<ICoreWebView2ProcessFailedEventHandler> process_failed;
  HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
};

struct LogEntry {
  int seq = 0;
  int view = 0;
  std::string kind;
  std::string text;
  std::string context;
};

struct Registry {
  std::mutex mutex;
  std::optional<EnvironmentRecord> environment;
  std::vector<std::shared_ptr<ViewRecord>> views;
  std::vector<LogEntry> log;
  // The thread of the first environment and its message window: the control's requests run there.
  DWORD ui_thread = 0;
  HWND ui_window = nullptr;
};

Registry& registry();

// A new view record on the calling thread, numbered next.
std::shared_ptr<ViewRecord> add_view(HWND parent);
std::shared_ptr<ViewRecord> find_view(int index);
void log_action(int view, std::string kind, std::string text, std::string context = "");
// Closes a view: logged, its handlers released (which breaks the shell's cycles as the runtime does).
void close_view(ViewRecord& view, const char* how);

// The view's methods answer only on its thread and not after it closed.
HRESULT view_usable(const ViewRecord& view);

}  // namespace fake_webview2
