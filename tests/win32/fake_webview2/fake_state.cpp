/*
 * Keeps the process-wide registry that the fake objects share: the views in creation order, the
 * action log and the environment record, all under the registry's mutex. add_view registers a view
 * on the calling thread with every listed setting on, and find_view looks one up by its index.
 * close_view marks a view closed, logs that once and drops its event handlers, and view_usable is
 * the check the view's methods make before acting.
 */
#include "fake_state.hpp"

#include <atomic>

#include "ui_thread.hpp"

namespace fake_webview2 {
namespace {

std::map<std::string, bool> default_settings() {
  std::map<std::string, bool> settings;
  for (const char* name : {"AreDefaultContextMenusEnabled", "AreDefaultScriptDialogsEnabled", "AreDevToolsEnabled",
                           "AreHostObjectsAllowed", "IsBuiltInErrorPageEnabled", "IsScriptEnabled",
                           "IsStatusBarEnabled", "IsWebMessageEnabled", "IsZoomControlEnabled"}) {
    settings[name] = true;
  }
  return settings;
}

}  // namespace

INT64 next_event_token() {
  // Tokens start at 1 and keep rising across all views and events, so two registrations never
  // share one.
  static std::atomic<INT64> last{0};
  return ++last;
}

Registry& registry() {
  static Registry* instance = new Registry();  // never destroyed: COM objects may outlive static teardown
  return *instance;
}

std::shared_ptr<ViewRecord> add_view(HWND parent) {
  auto view = std::make_shared<ViewRecord>();
  view->thread = GetCurrentThreadId();
  view->window = thread_window();
  view->parent = parent;
  view->settings = default_settings();
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  // The index is the view's position in views, taken under the same lock as the push, so two
  // threads adding at once get different indexes.
  view->index = static_cast<int>(state.views.size());
  state.views.push_back(view);
  return view;
}

std::shared_ptr<ViewRecord> find_view(int index) {
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  // Any index outside the list, including a negative one, gives null.
  if (index < 0 || index >= static_cast<int>(state.views.size())) return nullptr;
  return state.views[index];
}

void log_action(int view, std::string kind, std::string text, std::string context) {
  Registry& state = registry();
  std::lock_guard lock(state.mutex);
  LogEntry entry;
  // seq is the entry's position in the log, starting at 0.
  entry.seq = static_cast<int>(state.log.size());
  entry.view = view;
  entry.kind = std::move(kind);
  entry.text = std::move(text);
  entry.context = std::move(context);
  state.log.push_back(std::move(entry));
}

void close_view(ViewRecord& view, const char* how) {
  // Returns early on a closed view, so a second close logs nothing.
  if (view.closed) return;
  view.closed = true;
  log_action(view.index, "close", "", how);
  // With the handlers gone, nothing raised afterwards reaches a closed view's handlers.
  view.web_message_received.clear();
  view.web_resource_requested.clear();
  view.process_failed.clear();
  view.navigation_starting.clear();
  view.new_window_requested.clear();
}

HRESULT view_usable(const ViewRecord& view) {
  // The thread check comes first, so a closed view used from another thread reports
  // RPC_E_WRONG_THREAD.
  if (GetCurrentThreadId() != view.thread) return RPC_E_WRONG_THREAD;
  if (view.closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  return S_OK;
}

}  // namespace fake_webview2
