// The page's files, served from the embedded asset table under wendra-app://localhost/.
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

// The body moves to the heap and the GBytes frees it when its last reference, the one the stream
// holds, goes, so the text is never copied.
void answer(WebKitURISchemeRequest* request, int status, const std::string& mime, std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  auto response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), g_bytes_get_size(bytes)));
  // The stream holds its own reference to the bytes, so only this one is dropped here.
  g_bytes_unref(bytes);
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// An empty, missing or "/" path serves /index.html. A path in the table whose content read_asset
// cannot produce gets the same 404 as an unknown one.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = *static_cast<ShellState*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path && *raw_path ? raw_path : "/";
  if (path == "/") path = "/index.html";
  const auto& files = state.context->assets.files;
  auto found = files.find(path);
  if (found != files.end()) {
    if (auto content = read_asset(state.context->assets, path)) {
      answer(request, 200, found->second.mime_type, std::move(*content));
      return;
    }
  }
  answer(request, 404, "text/plain", "not found: " + path);
}

}  // namespace

// The scheme is marked secure and CORS-enabled for WebKit. No destroy function is passed, so the
// state given as user data must outlive the web context.
void register_asset_scheme(ShellState& state, WebKitWebContext* web_context) {
  webkit_web_context_register_uri_scheme(web_context, asset_scheme, serve_asset, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme);
}

}  // namespace wendra::platform::gtk
