#pragma once
// A small client of the WebView2 interfaces for the suites that run against the fake loader: the
// loader's exports by name (as the shell loads them), completion and event handlers from lambdas,
// an environment options object, the in-process test control, and a message pump.
#include <windows.h>
// after windows.h, which it needs
#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "com_object.hpp"
#include "fake_webview2_control.h"
#include "text.hpp"

namespace fake_webview2_client {

using fake_webview2::ComRef;
using fake_webview2::to_utf16;
using fake_webview2::to_utf8;

// A handler whose Invoke runs `body`; its count is real, so a test sees whether it was let go.
template <typename Interface, typename... Args>
class Handler final : public Interface {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> body) : iid_(iid), body_(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == iid_) {
      *out = static_cast<Interface*>(this);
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
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  IID iid_;
  std::function<HRESULT(Args...)> body_;
  std::atomic<ULONG> references_{1};
};

template <typename Interface, typename... Args, typename Body>
Interface* make_handler(const IID& iid, Body body) {
  return new Handler<Interface, Args...>(iid, std::function<HRESULT(Args...)>(std::move(body)));
}

using EnvironmentCompleted = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using ControllerCompleted = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

// The loader DLL beside this program, opened as the shell opens it.
struct Loader {
  HMODULE module = nullptr;
  decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&GetAvailableCoreWebView2BrowserVersionString) browser_version = nullptr;
  fake_webview2_control_function control = nullptr;
  fake_webview2_free_function free_reply = nullptr;
};
Loader load_loader();
std::wstring program_folder();

// The in-process control: a request and its parsed reply.
nlohmann::json control(const Loader& loader, const nlohmann::json& request);

// Runs this thread's messages until `done` holds, for at most `limit_ms` (a guard against a hang,
// not a timing). Returns whether `done` held.
bool pump_until(const std::function<bool()>& done, DWORD limit_ms = 10000);

// A hidden top-level window to host views.
HWND make_parent_window();

struct SchemeRegistration {
  std::string scheme;
  bool treat_as_secure = false;
  bool has_authority = false;
  std::vector<std::string> allowed_origins;
};
// An ICoreWebView2EnvironmentOptions that also answers ICoreWebView2EnvironmentOptions4.
ComRef<ICoreWebView2EnvironmentOptions> make_options(std::string additional_arguments,
                                                     std::vector<SchemeRegistration> schemes);

}  // namespace fake_webview2_client
