#pragma once
// The fake's COM objects, each made by one function; every one starts with the reference returned.
#include <windows.h>
// after windows.h, which it needs
#include <WebView2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_object.hpp"
#include "fake_state.hpp"

namespace fake_webview2 {

using Headers = std::vector<std::pair<std::string, std::string>>;

ComRef<ICoreWebView2Environment> make_environment();
ComRef<ICoreWebView2Controller2> make_controller(ComRef<ICoreWebView2Environment> environment,
                                                 std::shared_ptr<ViewRecord> view);
ComRef<ICoreWebView2> make_web_view(std::shared_ptr<ViewRecord> view);
ComRef<ICoreWebView2Settings> make_settings(std::shared_ptr<ViewRecord> view);

ComRef<ICoreWebView2WebMessageReceivedEventArgs> make_web_message_args(std::string source, std::string json);
ComRef<ICoreWebView2ProcessFailedEventArgs> make_process_failed_args(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
ComRef<ICoreWebView2NavigationStartingEventArgs> make_navigation_starting_args(std::string uri, bool user);
ComRef<ICoreWebView2NewWindowRequestedEventArgs> make_new_window_args(std::string uri, bool user);

// The deferrals of one event: `finish` runs on `window`'s thread once the handlers returned and
// every deferral taken is complete.
struct DeferralTracker {
  HWND window = nullptr;
  int outstanding = 0;
  bool handlers_returned = false;
  bool finished = false;
  std::function<void()> finish;
  // Called on the window's thread after each change.
  void check();
};
ComRef<ICoreWebView2Deferral> make_deferral(std::shared_ptr<DeferralTracker> tracker);

ComRef<ICoreWebView2WebResourceRequest> make_resource_request(std::string uri, std::string method, Headers headers);
ComRef<ICoreWebView2WebResourceRequestedEventArgs> make_resource_requested_args(
    ComRef<ICoreWebView2WebResourceRequest> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    std::shared_ptr<DeferralTracker> tracker);

ComRef<ICoreWebView2WebResourceResponse> make_resource_response(ComRef<IStream> content, int status,
                                                                std::string reason, Headers headers);
// "Name: value" lines separated by CRLF (or LF), as CreateWebResourceResponse takes them.
Headers parse_header_lines(std::string_view text);

struct ResponseContent {
  int status = 0;
  std::string reason;
  Headers headers;
  std::string body;  // the content stream read from its current position to its end
};
// Reads a response made by this fake; nothing for another implementation.
std::optional<ResponseContent> read_response(ICoreWebView2WebResourceResponse* response);

}  // namespace fake_webview2
