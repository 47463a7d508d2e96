// The response a handler gives a resource request: status, reason, headers and a content stream
// (read when the request completes, from the stream's position then, as the runtime reads it).
#include <mutex>
#include <set>

#include "objects.hpp"
#include "text.hpp"

namespace fake_webview2 {
namespace {

// A view on the response's header list that shares the same vector, so headers appended here
// appear in what read() returns.
class ResponseHeaders final : public ComObject<ResponseHeaders, ICoreWebView2HttpResponseHeaders> {
 public:
  explicit ResponseHeaders(std::shared_ptr<Headers> headers)
      : ComObject("response_headers"), headers_(std::move(headers)) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2HttpResponseHeaders; }

  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    // Appends without replacing, so a name may occur more than once; a null name or value is
    // refused.
    if (!name || !value) return E_INVALIDARG;
    headers_->emplace_back(to_utf8(name), to_utf8(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    if (!value) return E_POINTER;
    *value = FALSE;
    for (const auto& header : *headers_) {
      if (same_header_name(header.first, to_utf8(name))) *value = TRUE;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    for (const auto& header : *headers_) {
      if (same_header_name(header.first, to_utf8(name))) return copy_to_caller(header.second, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator**) override { return E_NOTIMPL; }

 private:
  std::shared_ptr<Headers> headers_;
};

// The responses alive, so that only this fake's own are read back.
struct LiveResponses {
  std::mutex mutex;
  std::set<const void*> responses;
};
// Made on the heap and never freed, so responses destroyed during process shutdown can still lock
// the set and erase from it after static objects are gone.
LiveResponses& live_responses() {
  static LiveResponses* live = new LiveResponses();
  return *live;
}

class Response final : public ComObject<Response, ICoreWebView2WebResourceResponse> {
 public:
  Response(ComRef<IStream> content, int status, std::string reason, Headers headers)
      : ComObject("resource_response"),
        content_(std::move(content)),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::make_shared<Headers>(std::move(headers))) {
    std::lock_guard lock(live_responses().mutex);
    // Keyed by the interface pointer, which is the same value a caller passes to read_response and
    // the value the set is searched with.
    live_responses().responses.insert(static_cast<ICoreWebView2WebResourceResponse*>(this));
  }
  ~Response() {
    std::lock_guard lock(live_responses().mutex);
    // Unregistered as the object dies, so read_response no longer finds a destroyed response.
    live_responses().responses.erase(static_cast<ICoreWebView2WebResourceResponse*>(this));
  }
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2WebResourceResponse; }

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return content_.copy_to(content); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = ComRef<IStream>::retain(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    // Created on the first request and reused afterwards, so every caller gets the same headers
    // object.
    if (!headers_object_) headers_object_ = ComRef<ICoreWebView2HttpResponseHeaders>::adopt(new ResponseHeaders(headers_));
    return headers_object_.copy_to(headers);
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    if (!status) return E_POINTER;
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return copy_to_caller(reason_, reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    reason_ = to_utf8(reason);
    return S_OK;
  }

  ResponseContent read() const {
    // The headers are copied, so the result does not change with later AppendHeader calls.
    ResponseContent content{status_, reason_, *headers_, {}};
    if (!content_) return content;
    char buffer[16384];
    for (;;) {
      ULONG read = 0;
      // Reads in 16 KB chunks from the stream's current position. This moves the position, so
      // reading the same response again yields only what was left.
      HRESULT result = content_->Read(buffer, sizeof buffer, &read);
      if (FAILED(result) || read == 0) break;
      content.body.append(buffer, read);
      // S_FALSE means fewer bytes than asked were read, which marks the end of the stream.
      if (result == S_FALSE) break;
    }
    return content;
  }

 private:
  ComRef<IStream> content_;
  int status_;
  std::string reason_;
  std::shared_ptr<Headers> headers_;
  ComRef<ICoreWebView2HttpResponseHeaders> headers_object_;
};

}  // namespace

ComRef<ICoreWebView2WebResourceResponse> make_resource_response(ComRef<IStream> content, int status,
                                                                std::string reason, Headers headers) {
  return ComRef<ICoreWebView2WebResourceResponse>::adopt(
      new Response(std::move(content), status, std::move(reason), std::move(headers)));
}

// Example: "Content-Type: text/html\r\nX:1" gives (Content-Type, text/html) and (X, 1). Lines with
// no colon, or starting with one, are skipped. Only spaces and tabs after the colon are trimmed,
// so names and trailing blanks are kept as written.
Headers parse_header_lines(std::string_view text) {
  Headers headers;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return headers;
}

std::optional<ResponseContent> read_response(ICoreWebView2WebResourceResponse* response) {
  {
    std::lock_guard lock(live_responses().mutex);
    // Pointers not made by this fake are not in the set, so they give nothing instead of a wrong
    // cast.
    if (!live_responses().responses.count(response)) return std::nullopt;
  }
  // The set holds the interface pointer of each live Response, so casting back to Response is
  // exact.
  return static_cast<const Response*>(response)->read();
}

}  // namespace fake_webview2
