// The web view: navigation, the scripts the shell runs or adds, messages to the page, resource
// filters and the events the control raises. Everything it is asked to do goes into the log.
#include <nlohmann/json.hpp>

#include "objects.hpp"
#include "resource_filter.hpp"
#include "text.hpp"
#include "ui_thread.hpp"

namespace fake_webview2 {
namespace {

// Each add checks that the view is usable before storing the handler in the record's list named by
// `list`. Each remove skips that check and only requires the view's own thread, answering
// RPC_E_WRONG_THREAD from any other, so a handler can still be removed after the view stops being
// usable.
#define FAKE_WEBVIEW2_EVENT(Event, Handler, list)                                                              \
  HRESULT STDMETHODCALLTYPE add_##Event(Handler* handler, EventRegistrationToken* token) override {            \
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;                                  \
    return view_->list.add(handler, token);                                                                   \
  }                                                                                                            \
  HRESULT STDMETHODCALLTYPE remove_##Event(EventRegistrationToken token) override {                           \
    if (GetCurrentThreadId() != view_->thread) return RPC_E_WRONG_THREAD;                                     \
    return view_->list.remove(token);                                                                         \
  }

// These are events the fake never raises: adding or removing a handler for one returns E_NOTIMPL,
// so a shell that registers one sees a failure.
#define FAKE_WEBVIEW2_NO_EVENT(Event, Handler)                                                                  \
  HRESULT STDMETHODCALLTYPE add_##Event(Handler*, EventRegistrationToken*) override { return E_NOTIMPL; }      \
  HRESULT STDMETHODCALLTYPE remove_##Event(EventRegistrationToken) override { return E_NOTIMPL; }

// An ICoreWebView2 over a shared ViewRecord. The record holds the state (address, scripts,
// filters, handler lists, window, index), and this object reads and changes it, logging each
// accepted request under the view's index.
class WebView final : public ComObject<WebView, ICoreWebView2> {
 public:
  explicit WebView(std::shared_ptr<ViewRecord> view) : ComObject("web_view"), view_(std::move(view)) {
    // The record points back at this object only while the object exists, because the destructor
    // clears the pointer again.
    view_->web_view = this;
  }
  ~WebView() { view_->web_view = nullptr; }
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (!settings) return E_POINTER;
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    // Settings are made on the first request and kept, so later calls hand out the same object
    // over the same record.
    if (!settings_) settings_ = make_settings(view_);
    return settings_.copy_to(settings);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    // Returns the address last stored by Navigate.
    return copy_to_caller(view_->uri, uri);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    // Null and empty addresses are refused before anything is stored or logged. No navigation
    // event is raised: the call only records and logs the address.
    if (!uri || !*uri) return E_INVALIDARG;
    view_->uri = to_utf8(uri);
    log_action(view_->index, "navigate", view_->uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    if (!script) return E_INVALIDARG;
    // The counter is static, so ids run 1, 2, 3 across every view in the process rather than per
    // view. For example, the second script added anywhere gets "2".
    static int last_id = 0;
    std::string id = std::to_string(++last_id);
    view_->scripts.emplace_back(id, to_utf8(script));
    log_action(view_->index, "add_script", view_->scripts.back().second);
    if (handler) {
      // The handler is retained inside the task so it outlives this call, and it is invoked later
      // from the view window's loop with the new id. If post_task drops the task, this method
      // still returns S_OK.
      auto completed = ComRef<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::retain(handler);
      post_task(view_->window, [completed, id] { completed->Invoke(S_OK, to_utf16(id).c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    std::string wanted = to_utf8(id);
    // Removes every script with that id and logs the id even when none matched, so an unknown id
    // still returns S_OK.
    std::erase_if(view_->scripts, [&](const auto& script) { return script.first == wanted; });
    log_action(view_->index, "remove_script", wanted);
    return S_OK;
  }
  // No page runs here: every script's result is JSON null.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    if (!script) return E_INVALIDARG;
    log_action(view_->index, "execute_script", to_utf8(script));
    if (handler) {
      // Retained and deferred as for added scripts: the result arrives from the view thread's loop
      // after this call has returned.
      auto completed = ComRef<ICoreWebView2ExecuteScriptCompletedHandler>::retain(handler);
      post_task(view_->window, [completed] { completed->Invoke(S_OK, L"null"); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    // Only logs the current address again; the record is not changed.
    log_action(view_->index, "reload", view_->uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    std::string text = to_utf8(json);
    // Only text that nlohmann::json accepts as one complete document is logged. For example,
    // {"a":1} passes while {a:1} returns E_INVALIDARG.
    if (!json || !nlohmann::json::accept(text)) return E_INVALIDARG;
    log_action(view_->index, "post_json", text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    if (!text) return E_INVALIDARG;
    log_action(view_->index, "post_string", to_utf8(text));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    // The context must lie in the enum's range from ALL to OTHER. Nothing checks for duplicates,
    // so adding the same filter twice gives two entries.
    if (!uri || context < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || context > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER) {
      return E_INVALIDARG;
    }
    view_->filters.push_back({to_utf8(uri), context});
    log_action(view_->index, "filter", view_->filters.back().uri, context_name(context));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    std::string wanted = to_utf8(uri);
    // Both the address and the context must match, and every matching entry goes, so one call
    // removes a filter added twice. A call that removes nothing returns E_INVALIDARG and logs
    // nothing.
    auto removed = std::erase_if(view_->filters, [&](const ResourceFilter& filter) {
      return filter.uri == wanted && filter.context == context;
    });
    if (removed == 0) return E_INVALIDARG;
    log_action(view_->index, "remove_filter", wanted, context_name(context));
    return S_OK;
  }

  // Events whose handlers are kept in the record's lists, where the rest of the fake can reach
  // them.
  FAKE_WEBVIEW2_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, web_message_received)
  FAKE_WEBVIEW2_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, web_resource_requested)
  FAKE_WEBVIEW2_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed)
  FAKE_WEBVIEW2_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_starting)
  FAKE_WEBVIEW2_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_requested)

  FAKE_WEBVIEW2_NO_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  FAKE_WEBVIEW2_NO_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)

  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR,
                                                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                             ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }

 private:
  // Shared with the other holders of the record, so the record's state lasts as long as any of
  // them keeps it.
  std::shared_ptr<ViewRecord> view_;
  // Empty until get_Settings first runs.
  ComRef<ICoreWebView2Settings> settings_;
};

}  // namespace

// Uses adopt rather than the retain used for handlers above, so the new object's own reference
// passes to the returned ComRef instead of a second one being added.
ComRef<ICoreWebView2> make_web_view(std::shared_ptr<ViewRecord> view) {
  return ComRef<ICoreWebView2>::adopt(new WebView(std::move(view)));
}

}  // namespace fake_webview2
