// A resource request as the WebResourceRequested handlers see it, and the event's arguments.
#include "objects.hpp"
#include "text.hpp"

namespace fake_webview2 {
namespace {

// The request's headers, held in order with duplicates allowed; names are matched with
// same_header_name, ignoring ASCII case.
class RequestHeaders final : public ComObject<RequestHeaders, ICoreWebView2HttpRequestHeaders> {
 public:
  explicit RequestHeaders(Headers headers) : ComObject("request_headers"), headers_(std::move(headers)) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2HttpRequestHeaders; }

  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    for (const auto& header : headers_) {
      // The first header of that name answers; with none, the result is ERROR_NOT_FOUND as an
      // HRESULT and *value is left untouched.
      if (same_header_name(header.first, to_utf8(name))) return copy_to_caller(header.second, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    if (!value) return E_POINTER;
    *value = FALSE;
    for (const auto& header : headers_) {
      if (same_header_name(header.first, to_utf8(name))) *value = TRUE;
    }
    return S_OK;
  }
  // Replaces every header of that name, in any case, with one at the end of the list, so setting a
  // header moves it last: [A, B] after SetHeader("a", x) becomes [B, a: x].
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    RemoveHeader(name);
    headers_.emplace_back(to_utf8(name), to_utf8(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
    std::string wanted = to_utf8(name);
    // Removes every header of the name, not just the first.
    std::erase_if(headers_, [&](const auto& header) { return same_header_name(header.first, wanted); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator**) override { return E_NOTIMPL; }

 private:
  Headers headers_;
};

class Request final : public ComObject<Request, ICoreWebView2WebResourceRequest> {
 public:
  Request(std::string uri, std::string method, Headers headers)
      : ComObject("resource_request"),
        uri_(std::move(uri)),
        method_(std::move(method)),
        headers_(ComRef<ICoreWebView2HttpRequestHeaders>::adopt(new RequestHeaders(std::move(headers)))) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2WebResourceRequest; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_to_caller(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
    uri_ = to_utf8(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return copy_to_caller(method_, method); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
    method_ = to_utf8(method);
    return S_OK;
  }
  // The control's requests carry no body.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    // Null with S_OK rather than an error, so a caller reading the body simply finds none.
    if (!content) return E_POINTER;
    *content = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    return headers_.copy_to(headers);
  }

 private:
  std::string uri_;
  std::string method_;
  ComRef<ICoreWebView2HttpRequestHeaders> headers_;
};

// The arguments of one WebResourceRequested event: the request, its context, the response a
// handler puts, and the event's deferral tracker, which is shared with every deferral handed out.
class ResourceRequestedArgs final : public ComObject<ResourceRequestedArgs, ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  ResourceRequestedArgs(ComRef<ICoreWebView2WebResourceRequest> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                        std::shared_ptr<DeferralTracker> tracker)
      : ComObject("resource_requested_args"),
        request_(std::move(request)),
        context_(context),
        tracker_(std::move(tracker)) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2WebResourceRequestedEventArgs; }

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return request_.copy_to(request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    // Reads under the same lock as put_Response, so the UI thread never sees a half-written
    // reference.
    std::lock_guard lock(mutex_);
    return response_.copy_to(response);
  }
  // A handler that deferred may answer from another thread.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    std::lock_guard lock(mutex_);
    // The args keep their own reference to the response; a later put replaces the earlier one.
    response_ = ComRef<ICoreWebView2WebResourceResponse>::retain(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    // Each call makes a new deferral on the same tracker, so the event's finish waits for every
    // deferral taken, not only the last.
    return make_deferral(tracker_).copy_to(deferral);
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    if (!context) return E_POINTER;
    *context = context_;
    return S_OK;
  }

 private:
  ComRef<ICoreWebView2WebResourceRequest> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  std::shared_ptr<DeferralTracker> tracker_;
  std::mutex mutex_;
  ComRef<ICoreWebView2WebResourceResponse> response_;
};

}  // namespace

// adopt takes over the one reference the new object starts with, so no extra AddRef is needed.
ComRef<ICoreWebView2WebResourceRequest> make_resource_request(std::string uri, std::string method, Headers headers) {
  return ComRef<ICoreWebView2WebResourceRequest>::adopt(
      new Request(std::move(uri), std::move(method), std::move(headers)));
}

ComRef<ICoreWebView2WebResourceRequestedEventArgs> make_resource_requested_args(
    ComRef<ICoreWebView2WebResourceRequest> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    std::shared_ptr<DeferralTracker> tracker) {
  return ComRef<ICoreWebView2WebResourceRequestedEventArgs>::adopt(
      new ResourceRequestedArgs(std::move(request), context, std::move(tracker)));
}

}  // namespace fake_webview2
