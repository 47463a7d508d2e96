// A web process that ends abnormally leaves blank views behind: reload every page it served.
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended";
  }
  return "ended";
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* page = static_cast<PageWindow*>(data);
  ShellState& state = *page->shell;
  bool first = state.crashed.empty();
  state.crashed.insert(page->label);
  if (!first) return;
  // Views sharing the process all report it; one line and one reload round for all of them.
  std::string line = std::string("web process ") + reason_text(reason) + "; reloading the pages";
  post_task(state, [&state, line] {
    auto backend = state.backend.lock();
    if (backend) backend->print_line(line);
    std::set<std::string> labels;
    labels.swap(state.crashed);
    for (const auto& label : labels) {
      if (auto* crashed = find_page_window(state, label); crashed && crashed->view) {
        webkit_web_view_reload(crashed->view);
      }
    }
  });
}

}  // namespace

void watch_web_process(ShellState&, PageWindow& page) {
  page.connections.push_back(
      SignalConnection::connect(page.view, "web-process-terminated", G_CALLBACK(on_terminated), &page));
}

}  // namespace wendra::platform::gtk
