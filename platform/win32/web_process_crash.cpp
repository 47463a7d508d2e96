// A web process that ends abnormally leaves blank views behind. After a render process, the
// views it served are reloaded; after the browser process, whose end closes every view, the
// environment and the views are made again. One line on standard output per round.
#include "platform/win32/shell_state.hpp"

namespace wendra::platform::win32 {

namespace {

const char* kind_text(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return "browser process ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return "render process ended";
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: return "render process stopped responding";
    default: return "web process failed";
  }
}

void reload_failed_pages(ShellState& state) {
  std::set<std::string> labels;
  labels.swap(state.failed_views);
  for (const auto& label : labels) {
    PageWindow* page = find_page_window(state, label);
    if (!page || !page->view) continue;
    ++page->document;
    forget_subscriptions(state.subscriptions, label);
    page->view->Reload();
  }
}

void make_views_again(ShellState& state) {
  state.failed_views.clear();
  for (const auto& label : state.window_order) {
    if (PageWindow* page = find_page_window(state, label)) {
      forget_subscriptions(state.subscriptions, label);
      page->events.clear();
      page->view.reset();
      if (page->controller) page->controller->Close();
      page->controller.reset();
    }
  }
  state.environment.reset();
  ShellState* shell = &state;
  create_web_context(state, [shell] { create_web_views(*shell); });
}

HRESULT on_failed(ShellState& state, const std::string& label, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (args) args->get_ProcessFailedKind(&kind);
  bool browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  // Views sharing the process all report it; one line and one round for all of them.
  bool first = state.failed_views.empty() && !state.remaking_views;
  if (browser) state.remaking_views = true;
  else state.failed_views.insert(label);
  if (!first) return S_OK;
  if (auto backend = state.backend.lock()) {
    backend->print_line(std::string("web view ") + kind_text(kind) + "; " +
                        (browser ? "making the views again" : "reloading the pages"));
  }
  // Not inside the runtime's own call.
  ShellState* shell = &state;
  post_task(state, [shell] {
    if (shell->remaking_views) {
      shell->remaking_views = false;
      make_views_again(*shell);
    } else {
      reload_failed_pages(*shell);
    }
  });
  return S_OK;
}

}  // namespace

void watch_web_process(ShellState& state, PageWindow& page) {
  ShellState* shell = &state;
  std::string label = page.label;
  handle_event<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
      page.events, page.view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
      [shell, label](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        return on_failed(*shell, label, args);
      });
}

}  // namespace wendra::platform::win32
