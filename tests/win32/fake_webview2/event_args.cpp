// The arguments of the events the control raises, and the deferrals handlers take.
#include <nlohmann/json.hpp>

#include "objects.hpp"
#include "text.hpp"
#include "ui_thread.hpp"

namespace fake_webview2 {
namespace {

// Holds the message's source and its JSON text as given; the getters copy the stored text out to
// the caller.
class WebMessageArgs final : public ComObject<WebMessageArgs, ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::string source, std::string json)
      : ComObject("web_message_args"), source_(std::move(source)), json_(std::move(json)) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2WebMessageReceivedEventArgs; }

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return copy_to_caller(source_, value); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override { return copy_to_caller(json_, value); }
  // Only a message that is a string reads as one, as with the runtime.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Parsing without exceptions turns malformed JSON into a discarded value, which is not a
    // string and so also gives E_INVALIDARG; for example the JSON text "\"hi\"" yields hi, while
    // "42" fails.
    auto message = nlohmann::json::parse(json_, nullptr, false);
    if (!message.is_string()) return E_INVALIDARG;
    return copy_to_caller(message.get<std::string>(), value);
  }

 private:
  std::string source_;
  std::string json_;
};

// Reports only the failure kind given at creation; it has no other fields.
class ProcessFailedArgs final : public ComObject<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : ComObject("process_failed_args"), kind_(kind) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2ProcessFailedEventArgs; }

  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Cancel starts FALSE and keeps the last value a handler put, for get_Cancel to read back;
// redirect, headers and navigation id return E_NOTIMPL.
class NavigationStartingArgs final : public ComObject<NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, bool user)
      : ComObject("navigation_starting_args"), uri_(std::move(uri)), user_(user) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2NavigationStartingEventArgs; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_to_caller(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    if (!user) return E_POINTER;
    *user = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    if (!cancel) return E_POINTER;
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }

 private:
  std::string uri_;
  bool user_;
  BOOL cancel_ = FALSE;
};

// Handled starts FALSE and keeps the last value put; GetDeferral returns E_NOTIMPL here, so a
// new-window handler cannot defer.
class NewWindowArgs final : public ComObject<NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(std::string uri, bool user) : ComObject("new_window_args"), uri_(std::move(uri)), user_(user) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2NewWindowRequestedEventArgs; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_to_caller(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    if (!handled) return E_POINTER;
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    if (!user) return E_POINTER;
    *user = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }

 private:
  std::string uri_;
  bool user_;
  BOOL handled_ = FALSE;
};

// Completing may happen on any thread; the count changes on the tracker's thread. A deferral
// released without Complete completes then, so a dropped deferral does not stall the request.
class Deferral final : public ComObject<Deferral, ICoreWebView2Deferral> {
 public:
  // make_deferral raised the tracker's outstanding count before building this object, and
  // complete() lowers it again.
  explicit Deferral(std::shared_ptr<DeferralTracker> tracker) : ComObject("deferral"), tracker_(std::move(tracker)) {}
  // Completes here when Complete never ran; complete() returns at once when the tracker has
  // already been moved out.
  ~Deferral() { complete(); }
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2Deferral; }

  HRESULT STDMETHODCALLTYPE Complete() override {
    // A second Complete returns ERROR_INVALID_STATE and leaves the count alone, so each deferral
    // lowers it only once.
    if (completed_.exchange(true)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    complete();
    return S_OK;
  }

 private:
  void complete() {
    if (!tracker_) return;
    // Moving the tracker out makes a later call from the destructor return early.
    auto tracker = std::move(tracker_);
    tracker_ = nullptr;
    // The lambda's copy of the shared_ptr keeps the tracker alive until the task runs, even after
    // the event's arguments and this deferral are gone.
    post_task(tracker->window, [tracker] {
      --tracker->outstanding;
      tracker->check();
    });
  }

  std::shared_ptr<DeferralTracker> tracker_;
  std::atomic<bool> completed_{false};
};

}  // namespace

// Runs finish at most once, and only when the handlers have returned and no deferral is
// outstanding; for example with two deferrals taken, the first completion leaves outstanding at 1
// and returns, and the second brings it to 0 and runs finish.
void DeferralTracker::check() {
  if (finished || !handlers_returned || outstanding > 0) return;
  // Setting finished before calling run makes any check reached from inside run return at once.
  finished = true;
  // Let go of what the finish holds (the event's arguments hold this tracker).
  auto run = std::move(finish);
  finish = nullptr;
  if (run) run();
}

ComRef<ICoreWebView2Deferral> make_deferral(std::shared_ptr<DeferralTracker> tracker) {
  // Raised here, before the deferral can reach a handler, so its decrement can never come before
  // this increment.
  ++tracker->outstanding;
  return ComRef<ICoreWebView2Deferral>::adopt(new Deferral(std::move(tracker)));
}

ComRef<ICoreWebView2WebMessageReceivedEventArgs> make_web_message_args(std::string source, std::string json) {
  return ComRef<ICoreWebView2WebMessageReceivedEventArgs>::adopt(new WebMessageArgs(std::move(source), std::move(json)));
}

ComRef<ICoreWebView2ProcessFailedEventArgs> make_process_failed_args(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  return ComRef<ICoreWebView2ProcessFailedEventArgs>::adopt(new ProcessFailedArgs(kind));
}

ComRef<ICoreWebView2NavigationStartingEventArgs> make_navigation_starting_args(std::string uri, bool user) {
  return ComRef<ICoreWebView2NavigationStartingEventArgs>::adopt(new NavigationStartingArgs(std::move(uri), user));
}

ComRef<ICoreWebView2NewWindowRequestedEventArgs> make_new_window_args(std::string uri, bool user) {
  return ComRef<ICoreWebView2NewWindowRequestedEventArgs>::adopt(new NewWindowArgs(std::move(uri), user));
}

}  // namespace fake_webview2
