// One web view per window: a controller of the shared environment hosted in the window's client
// area, its settings, the page's scripts, its handlers, and then the page itself.
#include <cstdio>
#include <memory>

#include "platform/page/page_scripts.hpp"
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

// The line is dropped when the backend no longer exists.
void print(ShellState& state, const std::string& line) {
  if (auto backend = state.backend.lock()) backend->print_line(line);
}

// If the settings cannot be fetched, the view keeps the runtime's defaults. Web messages stay on
// for the bridge script, and host objects are off.
void apply_settings(ICoreWebView2* view) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view->get_Settings(settings.put())) || !settings) return;
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreHostObjectsAllowed(FALSE);
  // No zoom keys; the developer tools only in builds with assertions.
  settings->put_IsZoomControlEnabled(FALSE);
#ifdef NDEBUG
  settings->put_AreDevToolsEnabled(FALSE);
#else
  settings->put_AreDevToolsEnabled(TRUE);
#endif
}

// Adds the scripts one after the other, then calls `done`: the page loads only once every script
// is in place for its first document.
void add_scripts(ShellState& state, const std::string& label, std::shared_ptr<std::vector<std::string>> scripts,
                 std::size_t next, std::function<void()> done) {
  // The page is looked up again by label at each step, because the window can close between
  // completions. In that case the chain stops and done never runs.
  PageWindow* page = find_page_window(state, label);
  if (!page || !page->view) return;
  // For example, with two scripts the calls run with next 0, then 1, and next == 2 calls done.
  if (next == scripts->size()) return done();
  ShellState* shell = &state;
  auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [shell, label, scripts, next, done](HRESULT result, LPCWSTR) -> HRESULT {
        // A script the runtime refused is reported and skipped; the chain still moves to the next
        // one.
        if (FAILED(result)) print(*shell, "cannot add a page script to " + label + " (" + hresult_text(result) + ")");
        add_scripts(*shell, label, scripts, next + 1, done);
        return S_OK;
      });
  HRESULT started = page->view->AddScriptToExecuteOnDocumentCreated(to_utf16((*scripts)[next]).c_str(), added.get());
  // When the call itself fails, the chain moves on here so that the page still loads.
  if (FAILED(started)) {
    print(state, "cannot add a page script to " + label + " (" + hresult_text(started) + ")");
    add_scripts(state, label, scripts, next + 1, std::move(done));
  }
}

// The handlers and settings are in place before the scripts are added and before navigation, so
// the first document already sees them.
void set_up_view(ShellState& state, PageWindow& page) {
  if (page.config.transparent) {
    if (auto controller2 = page.controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
    }
  }
  apply_settings(page.view.get());
  connect_page_calls(state, page);
  serve_assets(state, page);
  keep_views_local(state, page);
  watch_web_process(state, page);
  fit_web_view(page);
  page.controller->put_IsVisible(TRUE);
  // A window that got the focus before its view existed hands it on now.
  if (GetFocus() == page.window) page.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);

  // The message bridge always comes first; the link-click script is added only when the builder
  // asks for it.
  auto scripts = std::make_shared<std::vector<std::string>>();
  scripts->push_back(web_message_bridge_script(page.label));
  if (wants_link_click_script(state.builder)) scripts->push_back(link_click_script());
  ShellState* shell = &state;
  std::string label = page.label;
  add_scripts(state, label, scripts, 0, [shell, label] {
    PageWindow* ready = find_page_window(*shell, label);
    if (!ready || !ready->view) return;
    // The document counter is bumped before each navigation, as reload_failed_pages does before
    // each reload.
    ++ready->document;
    ready->view->Navigate(to_utf16(page_address(ready->config.url)).c_str());
  });
}

}  // namespace

// Does nothing without an environment or a window. The completion finds the page again by label,
// because the window may close while the controller is being made.
void create_web_view(ShellState& state, PageWindow& page) {
  if (!state.environment || !page.window) return;
  ShellState* shell = &state;
  std::string label = page.label;
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                              IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [shell, label](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        if (FAILED(result) || !controller) {
          print(*shell, "cannot create the web view of " + label + " (" + hresult_text(result) + ")");
          return S_OK;
        }
        PageWindow* page = find_page_window(*shell, label);
        if (!page) {
          // The window was closed while its view was being made.
          controller->Close();
          return S_OK;
        }
        // The controller is kept even when the view cannot be fetched.
        page->controller = ComPtr<ICoreWebView2Controller>::ref(controller);
        if (FAILED(controller->get_CoreWebView2(page->view.put())) || !page->view) {
          print(*shell, "the web view of " + label + " has no page");
          return S_OK;
        }
        set_up_view(*shell, *page);
        return S_OK;
      });
  HRESULT started = state.environment->CreateCoreWebView2Controller(page.window, created.get());
  if (FAILED(started)) print(state, "cannot create the web view of " + label + " (" + hresult_text(started) + ")");
}

void create_web_views(ShellState& state) {
  for (const auto& label : state.window_order) {
    if (PageWindow* page = find_page_window(state, label)) create_web_view(state, *page);
  }
}

// The view always covers the whole client area; a window with no controller yet is left alone.
void fit_web_view(PageWindow& page) {
  if (!page.controller || !page.window) return;
  RECT area{};
  GetClientRect(page.window, &area);
  page.controller->put_Bounds(area);
}

}  // namespace wendra::platform::win32
