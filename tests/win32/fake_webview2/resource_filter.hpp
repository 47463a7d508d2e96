#pragma once
// Which resource requests reach the WebResourceRequested handlers: filters of a URI pattern (with
// the wildcards * for any run of characters and ? for one character) and a resource context.
#include <windows.h>
// after windows.h, which it needs
#include <WebView2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_state.hpp"

namespace fake_webview2 {

bool uri_matches(std::string_view pattern, std::string_view uri);
bool any_filter_matches(const std::vector<ResourceFilter>& filters, std::string_view uri,
                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);

// "document", "script", "fetch", ... (the enum's names in lower case) and back.
std::string context_name(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
std::optional<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> context_from_name(std::string_view name);

}  // namespace fake_webview2
