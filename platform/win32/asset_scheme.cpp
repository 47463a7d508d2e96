// The page's files, answered from the embedded asset table for requests to the local origin
// (wendra-app://localhost/...); requests to any other address are left to the view.
#include <windows.h>
#include <shlwapi.h>

#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

// Default-constructed, it is a plain-text 404.
struct Answer {
  int status = 404;
  std::string reason = "Not Found";
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
};

// The table's path of a local address: no query or fragment; the origin alone is the entry page.
std::string asset_path(const std::string& uri) {
  // The origin is cut by length alone. on_resource_requested calls this only for addresses
  // is_local_page accepts. For example, origin plus "/app.js?v=2#top" gives "/app.js", and the
  // origin alone or origin plus "/" gives "/index.html".
  std::string path = uri.substr(std::string(local_origin).size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  return path;
}

// The page's texts are UTF-8, and say so.
std::string content_type_of(const std::string& mime) {
  // rfind with position 0 is a prefix test, so any "text/..." type counts as text.
  bool text = mime.rfind("text/", 0) == 0 || mime == "application/json" || mime == "image/svg+xml" ||
              mime == "application/javascript";
  return text ? mime + "; charset=utf-8" : mime;
}

Answer answer_for(const AppContext& context, const std::string& uri) {
  std::string path = asset_path(uri);
  auto found = context.assets.files.find(path);
  if (found != context.assets.files.end()) {
    // A path listed in the table whose content cannot be read falls through to the 404.
    if (auto content = read_asset(context.assets, path)) {
      return Answer{200, "OK", content_type_of(found->second.mime_type), std::move(*content)};
    }
  }
  return Answer{404, "Not Found", "text/plain; charset=utf-8", "not found: " + path};
}

HRESULT on_resource_requested(ShellState& state, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  // Returning S_OK without a response lets the view load the request itself.
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR raw_uri = nullptr;
  if (FAILED(request->get_Uri(&raw_uri))) return S_OK;
  std::string uri = take_text(raw_uri);
  // The environment is needed to build a response; without it, local requests are left to the
  // view.
  if (!is_local_page(uri) || !state.environment) return S_OK;

  Answer answer = answer_for(*state.context, uri);
  auto stream = ComPtr<IStream>::adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
  // no-cache makes the view ask this handler again instead of reusing a stored copy.
  std::string headers = "Content-Type: " + answer.content_type + "\r\nCache-Control: no-cache";
  ComPtr<ICoreWebView2WebResourceResponse> response;
  HRESULT made = state.environment->CreateWebResourceResponse(
      stream.get(), answer.status, to_utf16(answer.reason).c_str(), to_utf16(headers).c_str(), response.put());
  // If the response cannot be made, none is set, and the view continues with the request
  // unanswered here.
  if (SUCCEEDED(made) && response) args->put_Response(response.get());
  return S_OK;
}

}  // namespace

void serve_assets(ShellState& state, PageWindow& page) {
  std::wstring filter = to_utf16(std::string(local_origin) + "/*");
  // The filter limits the events to the local origin. CONTEXT_ALL covers every kind of resource:
  // documents, scripts, images and so on.
  page.view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  // A raw pointer is captured, so the ShellState must outlive this handler's registration.
  ShellState* shell = &state;
  handle_event<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler>(
      page.events, page.view, &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
      [shell](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        return args ? on_resource_requested(*shell, args) : S_OK;
      });
}

}  // namespace wendra::platform::win32
