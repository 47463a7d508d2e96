// The loader's exports and the environment they create. With WENDRA_FAKE_WEBVIEW2_ABSENT=1 both
// exports fail as the real loader does on a machine without the runtime.
#include "environment_options.hpp"
#include "objects.hpp"
#include "pipe_server.hpp"
#include "text.hpp"
#include "ui_thread.hpp"

namespace fake_webview2 {
namespace {

// Reported both by the environment's getter and by the loader's version export, so both give the
// same text.
constexpr char kBrowserVersion[] = "131.0.2903.40";

bool runtime_absent() {
  // A value too long for the eight-char buffer makes GetEnvironmentVariableA return the size it
  // needs, which is not below sizeof value, so it counts as unset; only exactly "1" counts as
  // absent.
  char value[8] = {};
  DWORD length = GetEnvironmentVariableA("WENDRA_FAKE_WEBVIEW2_ABSENT", value, sizeof value);
  return length > 0 && length < sizeof value && std::string(value) == "1";
}

// The runtime needs the creating thread in a single-threaded apartment.
bool in_single_threaded_apartment() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  // A failing query counts as not single-threaded.
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
  return type == APTTYPE_STA || type == APTTYPE_MAINSTA;
}

// Remembers the thread that created it; controllers are accepted only on that thread, and each one
// is delivered later by a task posted to the thread's window.
class Environment final : public ComObject<Environment, ICoreWebView2Environment> {
 public:
  Environment() : ComObject("environment"), thread_(GetCurrentThreadId()) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2Environment; }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (GetCurrentThreadId() != thread_) return RPC_E_WRONG_THREAD;
    if (!handler) return E_POINTER;
    // References to the environment and the handler are taken before returning so both stay alive
    // until the posted task runs.
    auto self = ComRef<ICoreWebView2Environment>::retain(this);
    auto completed = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::retain(handler);
    post_task(thread_window(), [self, completed, parent] {
      // The parent is checked when the task runs, not at the call, so a window destroyed in
      // between completes with ERROR_INVALID_WINDOW_HANDLE and a null controller.
      if (!IsWindow(parent)) {
        completed->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
        return;
      }
      // Each successful creation adds a new view to the registry, numbered in creation order.
      auto controller = make_controller(self, add_view(parent));
      completed->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    if (!response) return E_POINTER;
    // A null stream is passed on as is; the reason and the header text are turned into UTF-8, and
    // the header text is split by parse_header_lines before the response is made.
    auto made = make_resource_response(ComRef<IStream>::retain(content), status, to_utf8(reason),
                                       parse_header_lines(to_utf8(headers)));
    return made.copy_to(response);
  }

  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return copy_to_caller(kBrowserVersion, version);
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }

 private:
  DWORD thread_;
};

}  // namespace

ComRef<ICoreWebView2Environment> make_environment() {
  return ComRef<ICoreWebView2Environment>::adopt(new Environment());
}

}  // namespace fake_webview2

using namespace fake_webview2;

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Started on every call before any check, so it runs even when this call then fails.
  start_pipe_server_once();
  // Checks run in this order: absence, null handler, apartment; for example an absent runtime with
  // a null handler returns ERROR_FILE_NOT_FOUND, not E_POINTER.
  if (runtime_absent()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!handler) return E_POINTER;
  if (!in_single_threaded_apartment()) return CO_E_NOTINITIALIZED;
  EnvironmentRecord record = read_environment(browser_folder, user_data_folder, options);
  HWND window = thread_window();
  {
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    // Every call replaces the recorded environment, but only the first call's thread and window
    // become the UI thread that perform_request targets.
    state.environment = std::move(record);
    if (!state.ui_thread) {
      state.ui_thread = GetCurrentThreadId();
      state.ui_window = window;
    }
  }
  auto completed = ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::retain(handler);
  // The environment is made and handed to the handler inside a task posted to this thread's
  // window, after this function has returned S_OK.
  post_task(window, [completed] {
    auto environment = make_environment();
    completed->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

STDAPI CreateCoreWebView2Environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Same as the options form with no folders and no options object.
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler);
}

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  if (!version) return E_POINTER;
  *version = nullptr;
  if (runtime_absent()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return copy_to_caller(kBrowserVersion, version);
}
