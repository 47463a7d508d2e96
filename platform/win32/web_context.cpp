// The WebView2 environment: the loader DLL from the program's own folder, the user data folder
// under the user's local application data, and the page's scheme registered with the environment
// so that the page's origin is wendra-app://localhost at every start.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/threads.hpp"
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using AvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// The runtime version the program is built against (the SDK's): older runtimes are refused.
constexpr const wchar_t* target_browser_version = L"131.0.2903.40";

// A text the caller owns (CoTaskMemFree), as COM hands out texts.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // Allocates room for the text plus its terminator and copies both, so an empty text still comes
  // out as a valid string. For example, L"ab" takes 3 * sizeof(wchar_t) bytes, which is 6 on
  // Windows. A null destination is refused before anything is allocated.
  std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// The page's scheme: with an authority (wendra-app://localhost/...), secure like https, and
// requests from the page's own origin allowed.
class SchemeRegistration : public ComObject<SchemeRegistration, ICoreWebView2CustomSchemeRegistration> {
 public:
  template <class I>
  static const IID& iid_of() {
    return IID_ICoreWebView2CustomSchemeRegistration;
  }
  // Each call hands out a fresh UTF-16 copy of asset_scheme, which the caller frees with
  // CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(to_utf16(asset_scheme), name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (!secure) return E_POINTER;
    *secure = treat_as_secure_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override {
    treat_as_secure_ = secure;
    return S_OK;
  }
  // Builds a caller-owned array with one freshly copied text per origin. *count rises only after
  // each successful copy, so if a copy fails it tells how many entries already hold texts. With
  // the default list this is one entry, the local origin.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * allowed_origins_.size()));
    // An empty list may allocate nothing; that is not treated as running out of memory.
    if (!*origins && !allowed_origins_.empty()) return E_OUTOFMEMORY;
    for (const auto& origin : allowed_origins_) {
      if (HRESULT copied = copy_out(origin, &(*origins)[*count]); FAILED(copied)) return copied;
      ++*count;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    // Copies each of the count texts into its own wstring, replacing the whole list; a count of 0
    // empties it.
    allowed_origins_.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has_authority) override {
    if (!has_authority) return E_POINTER;
    *has_authority = has_authority_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has_authority) override {
    has_authority_ = has_authority;
    return S_OK;
  }

 private:
  BOOL treat_as_secure_ = TRUE;
  BOOL has_authority_ = TRUE;
  // Holds only local_origin, in UTF-16, until SetAllowedOrigins replaces it.
  std::vector<std::wstring> allowed_origins_{to_utf16(local_origin)};
};

// The environment's options: the runtime's defaults, the target version and the page's scheme.
// Written by hand because the SDK's ready-made ones (WebView2EnvironmentOptions.h) are built on
// WRL's RuntimeClass, whose header mingw-w64 does not ship.
class EnvironmentOptions
    : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  template <class I>
  static const IID& iid_of() {
    if constexpr (std::is_same_v<I, ICoreWebView2EnvironmentOptions>) return IID_ICoreWebView2EnvironmentOptions;
    else return IID_ICoreWebView2EnvironmentOptions4;
  }
  EnvironmentOptions() {
    // The object just made with new goes in with adopt, while pointers handed in by a caller go in
    // with ref (see SetCustomSchemeRegistrations).
    schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(new SchemeRegistration));
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(additional_arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A null value is stored as the empty text, so the getter later hands out an empty string
    // rather than null.
    additional_arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    // Unless a caller replaces it, this is target_browser_version, so the runtime is asked for at
    // least that version.
    return copy_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    // Fills a caller-owned array of pointers. *count is written only once the array exists.
    if (!count || !registrations) return E_POINTER;
    *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*) * schemes_.size()));
    if (!*registrations) return E_OUTOFMEMORY;
    *count = static_cast<UINT32>(schemes_.size());
    for (std::size_t index = 0; index < schemes_.size(); ++index) {
      (*registrations)[index] = schemes_[index].get();
      // Each entry carries its own reference, so the caller can release the array's entries
      // without touching schemes_.
      schemes_[index]->AddRef();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
    // Replaces the registrations given at construction and takes a reference of its own on each
    // pointer passed in.
    schemes_.clear();
    for (UINT32 index = 0; index < count; ++index) {
      schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::ref(registrations[index]));
    }
    return S_OK;
  }

 private:
  std::wstring additional_arguments_;
  std::wstring language_;
  std::wstring target_version_ = target_browser_version;
  BOOL single_sign_on_ = FALSE;
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

// Cuts the executable's full path at its last slash or backslash. For example,
// C:\Apps\Wendra\wendra.exe gives C:\Apps\Wendra; a path with no separator gives ".".
std::wstring program_folder() {
  wchar_t path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  std::wstring folder(path, length);
  auto slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

// FARPROC is cast through void* to the wanted function-pointer type. A missing export comes back
// as null.
template <class Function>
Function loader_function(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Does not return: the report built from detail goes to fatal_error.
[[noreturn]] void end_for_missing_runtime(const std::string& detail) { fatal_error(report_missing_runtime(detail)); }

}  // namespace

// Gives the local application data folder plus a backslash plus the identity's identifier. The
// program's folder is used instead when the known-folder lookup fails or gives an empty path.
std::wstring user_data_folder(const AppContext& context) {
  PWSTR local = nullptr;
  std::wstring base;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local) base = local;
  // Runs on both outcomes; freeing null does nothing.
  CoTaskMemFree(local);
  if (base.empty()) base = program_folder();
  return base + L"\\" + to_utf16(context.identity.identifier);
}

// Does nothing once a loader is held. Loads only the DLL beside the executable, needs both exports
// and an installed runtime, and frees the module on every failure. state.webview_loader therefore
// stays null, and a later call tries again.
Result<Unit> load_webview_runtime(ShellState& state) {
  if (state.webview_loader) return success();
  std::wstring path = program_folder() + L"\\WebView2Loader.dll";
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) {
    return Result<Unit>::failure("WebView2Loader.dll cannot be loaded from the program's folder (error " +
                                 std::to_string(GetLastError()) + ")");
  }
  auto available = loader_function<AvailableVersion>(module, "GetAvailableCoreWebView2BrowserVersionString");
  auto create = loader_function<CreateEnvironment>(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (!available || !create) {
    FreeLibrary(module);
    return Result<Unit>::failure("WebView2Loader.dll lacks the environment functions");
  }
  LPWSTR version = nullptr;
  // A null folder asks about the installed runtime. Only whether a non-empty version came back
  // matters, so the text is freed at once.
  HRESULT found = available(nullptr, &version);
  bool present = SUCCEEDED(found) && version && *version;
  CoTaskMemFree(version);
  if (!present) {
    FreeLibrary(module);
    return Result<Unit>::failure("no WebView2 runtime is installed (" + hresult_text(found) + ")");
  }
  state.webview_loader = module;
  return success();
}

// Asynchronous: ready runs from the completion handler, and only once shell->environment is set.
// Any failure ends the process. load_webview_runtime must have succeeded first, since create is
// looked up in state.webview_loader without a check. It also runs again after a browser-process
// failure, replacing the environment.
void create_web_context(ShellState& state, std::function<void()> ready) {
  auto create = loader_function<CreateEnvironment>(state.webview_loader, "CreateCoreWebView2EnvironmentWithOptions");
  std::wstring data = user_data_folder(*state.context);
  // Creates the user data folder with any missing parents; the result is not checked.
  SHCreateDirectoryExW(nullptr, data.c_str(), nullptr);
  auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions);
  // Captured raw, so the ShellState must outlive the pending handler.
  ShellState* shell = &state;
  auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                              IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [shell, ready = std::move(ready)](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (FAILED(result) || !environment) {
          // The message box waits for the user: not inside the runtime's handler.
          std::string detail = "the WebView2 environment cannot be created (" + hresult_text(result) + ")";
          // When the task cannot be posted, the process is ended here instead.
          if (!post_task(*shell, [detail] { end_for_missing_runtime(detail); })) end_for_missing_runtime(detail);
          return S_OK;
        }
        shell->environment = ComPtr<ICoreWebView2Environment>::ref(environment);
        ready();
        return S_OK;
      });
  // A null browser folder means the installed runtime, which reads the options object during this
  // call.
  HRESULT started = create(nullptr, data.c_str(), options.get(), created.get());
  if (FAILED(started)) {
    end_for_missing_runtime("the WebView2 environment cannot be created (" + hresult_text(started) + ")");
  }
}

}  // namespace wendra::platform::win32
