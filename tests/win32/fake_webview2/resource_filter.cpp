/*
 * Decides which resource requests a view's filters select, using a wildcard URI match and a
 * context check. It also converts resource contexts to and from lower-case names by their position
 * in one table.
 */
#include "resource_filter.hpp"

#include <array>

namespace fake_webview2 {
namespace {

// In the enum's order, from COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL.
constexpr std::array<const char*, 17> kContextNames = {
    "all",    "document",   "stylesheet",   "image",     "media",           "font",
    "script", "xml_http_request", "fetch",  "text_track", "event_source", "websocket",
    "manifest", "signed_exchange", "ping", "csp_violation_report", "other"};

}  // namespace

bool uri_matches(std::string_view pattern, std::string_view uri) {
  // Greedy match with one backtrack point: the last star seen.
  size_t p = 0, u = 0, star = std::string_view::npos, star_u = 0;
  while (u < uri.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == uri[u])) {
      ++p;
      ++u;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_u = u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++star_u;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool any_filter_matches(const std::vector<ResourceFilter>& filters, std::string_view uri,
                        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  for (const ResourceFilter& filter : filters) {
    // A filter for the ALL context fits requests of every context.
    bool context_fits = filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context;
    if (context_fits && uri_matches(filter.uri, uri)) return true;
  }
  return false;
}

std::string context_name(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  auto index = static_cast<size_t>(context);
  // A value outside the table comes back as its number, such as "20".
  return index < kContextNames.size() ? kContextNames[index] : std::to_string(index);
}

std::optional<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> context_from_name(std::string_view name) {
  for (size_t index = 0; index < kContextNames.size(); ++index) {
    if (name == kContextNames[index]) return static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(index);
  }
  return std::nullopt;
}

}  // namespace fake_webview2
