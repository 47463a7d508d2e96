// The views stay on the local origin: a navigation or a new window to another address is
// cancelled, and the address goes to the system's browser when the opener's scope allows it.
#include <windows.h>

#include "platform/win32/shell_state.hpp"

namespace wendra::platform::win32 {

namespace {

void open_outside(ShellState& state, const std::string& uri) {
  if (!check_opener_url(state.context->access_policy, uri)) return;
  auto& launch = state.options.open_url;
  if (!(launch ? launch(uri) : open_with_default_handler(uri))) {
    if (auto backend = state.backend.lock()) backend->print_line("cannot open " + uri);
  }
}

HRESULT on_navigation(ShellState& state, const std::string& label, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  if (!args || FAILED(args->get_Uri(&raw))) return S_OK;
  std::string uri = take_text(raw);
  if (is_local_page(uri)) {
    // A new document of ours: it starts without subscriptions, and answers to the leaving one's
    // calls are dropped.
    if (PageWindow* page = find_page_window(state, label)) {
      ++page->document;
      forget_subscriptions(state.subscriptions, label);
    }
    return S_OK;
  }
  args->put_Cancel(TRUE);
  open_outside(state, uri);
  return S_OK;
}

HRESULT on_new_window(ShellState& state, ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR raw = nullptr;
  if (!args || FAILED(args->get_Uri(&raw))) return S_OK;
  std::string uri = take_text(raw);
  // No window of the page's making: handled here, whatever the address.
  args->put_Handled(TRUE);
  if (!is_local_page(uri)) open_outside(state, uri);
  return S_OK;
}

}  // namespace

void keep_views_local(ShellState& state, PageWindow& page) {
  ShellState* shell = &state;
  std::string label = page.label;
  handle_event<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler>(
      page.events, page.view, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
      [shell, label](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        return on_navigation(*shell, label, args);
      });
  handle_event<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler>(
      page.events, page.view, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
      [shell](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        return on_new_window(*shell, args);
      });
}

}  // namespace wendra::platform::win32
