/*
 * Gives the WebView2 test suites their client side. It opens the fake loader DLL from the
 * program's folder and resolves its exports by name, sends JSON requests to the loader's
 * in-process control, pumps the thread's messages until a condition holds, and makes a parent
 * window and environment options carrying browser arguments and custom scheme registrations. The
 * options and scheme objects keep their own atomic reference counts starting at one, so whoever
 * creates one owns its first reference. load_loader must have found the control exports before
 * control is called, since control calls both function pointers directly.
 */
#include "webview2_client.hpp"

#include <cwchar>

namespace fake_webview2_client {
namespace {

using fake_webview2::copy_to_caller;

// One custom scheme registration holding its own copy of a SchemeRegistration; the setters change
// only that copy.
class CustomScheme final : public ICoreWebView2CustomSchemeRegistration {
 public:
  explicit CustomScheme(SchemeRegistration registration) : registration_(std::move(registration)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_ICoreWebView2CustomSchemeRegistration) {
      *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_to_caller(registration_.scheme, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    *value = registration_.treat_as_secure;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    registration_.treat_as_secure = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *count = static_cast<UINT32>(registration_.allowed_origins.size());
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * (*count + 1)));
    for (UINT32 index = 0; index < *count; ++index) {
      copy_to_caller(registration_.allowed_origins[index], &(*origins)[index]);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    // Replaces the whole list, so a count of zero leaves it empty.
    registration_.allowed_origins.clear();
    for (UINT32 index = 0; index < count; ++index) registration_.allowed_origins.push_back(to_utf8(origins[index]));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    *value = registration_.has_authority;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    registration_.has_authority = value;
    return S_OK;
  }

 private:
  SchemeRegistration registration_;
  std::atomic<ULONG> references_{1};
};

// A single reference count serves both interfaces, since both casts in QueryInterface return this
// same object.
class Options final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
 public:
  Options(std::string arguments, std::vector<SchemeRegistration> schemes)
      : arguments_(std::move(arguments)), schemes_(std::move(schemes)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // IUnknown resolves to the EnvironmentOptions base, so an IUnknown query gives the same
    // pointer as the first interface does.
    if (iid == IID_IUnknown || iid == IID_ICoreWebView2EnvironmentOptions) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (iid == IID_ICoreWebView2EnvironmentOptions4) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_to_caller(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = to_utf8(value);
    return S_OK;
  }
  // Language and target version read back as empty strings and refuse to be set, as does single
  // sign-on, which always reads FALSE.
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_to_caller("", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_to_caller("", value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** schemes) override {
    *count = static_cast<UINT32>(schemes_.size());
    *schemes = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*) * (*count + 1)));
    // Each call builds fresh CustomScheme copies, each holding a count of one that passes to the
    // caller. Changes made through a copy's setters therefore never reach schemes_ or later calls.
    for (UINT32 index = 0; index < *count; ++index) (*schemes)[index] = new CustomScheme(schemes_[index]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  std::string arguments_;
  std::vector<SchemeRegistration> schemes_;
  std::atomic<ULONG> references_{1};
};

}  // namespace

std::wstring program_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  // Keeps the trailing separator so that a file name can be appended: C:\tests\run.exe gives
  // C:\tests\. With no separator, npos + 1 wraps to 0 and the result is empty.
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

Loader load_loader() {
  Loader loader;
  loader.module = LoadLibraryW((program_folder() + L"WebView2Loader.dll").c_str());
  // When the DLL cannot be opened, every pointer stays null and callers can test `module`.
  if (!loader.module) return loader;
  // Each export is looked up by its plain name; one that is absent leaves its pointer null.
  auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(loader.module, name)); };
  loader.create_environment =
      reinterpret_cast<decltype(loader.create_environment)>(find("CreateCoreWebView2EnvironmentWithOptions"));
  loader.browser_version =
      reinterpret_cast<decltype(loader.browser_version)>(find("GetAvailableCoreWebView2BrowserVersionString"));
  loader.control = reinterpret_cast<fake_webview2_control_function>(find("fake_webview2_control"));
  loader.free_reply = reinterpret_cast<fake_webview2_free_function>(find("fake_webview2_free"));
  return loader;
}

nlohmann::json control(const Loader& loader, const nlohmann::json& request) {
  char* reply = loader.control(request.dump().c_str());
  // Parsing runs with exceptions off, so malformed text yields a discarded value instead of
  // throwing, and a null reply is read as JSON null.
  nlohmann::json parsed = nlohmann::json::parse(reply ? reply : "null", nullptr, false);
  // The reply was allocated inside the DLL, so it goes back to the DLL's own free function.
  loader.free_reply(reply);
  return parsed;
}

bool pump_until(const std::function<bool()>& done, DWORD limit_ms) {
  ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (!done()) {
    MSG message;
    // Drains every queued message before `done` is checked again, so handlers posted by the fake
    // can run.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Waits for input or 50 ms, whichever comes first, but never past the deadline: with 20 ms
    // left it waits at most 20. MWMO_INPUTAVAILABLE also wakes it for input already in the queue.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50)), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
  return true;
}

HWND make_parent_window() {
  // The class is registered once per process. If registration fails because the class already
  // exists, CreateWindowExW below still finds it by name.
  static bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FakeWebView2TestParent";
    return RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
  // There is no WS_VISIBLE, so the 400 by 300 window is never shown.
  return CreateWindowExW(0, L"FakeWebView2TestParent", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

ComRef<ICoreWebView2EnvironmentOptions> make_options(std::string additional_arguments,
                                                     std::vector<SchemeRegistration> schemes) {
  // The count of one set by the constructor passes to the ComRef through adopt.
  return ComRef<ICoreWebView2EnvironmentOptions>::adopt(
      static_cast<ICoreWebView2EnvironmentOptions*>(new Options(std::move(additional_arguments), std::move(schemes))));
}

}  // namespace fake_webview2_client
