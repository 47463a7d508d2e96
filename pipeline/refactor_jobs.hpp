#pragma once
// The jobs handed to the pipeline's worker threads; each worker owns its own copies.
#include <optional>
#include <string>

#include "platform/http.hpp"
#include "platform/types.hpp"

namespace wendra {

// One rewrite stream (from a capture or a retry).
struct RefactorJob {
  platform::AppHandle app;
  std::string text;
  std::string api_url;
  std::optional<std::string> organisation_id;
  std::optional<std::string> token;
  platform::HttpClient client;
};

// One slash-command expansion.
struct ExpandJob {
  platform::AppHandle app;
  std::string api_url;
  std::string command_id;
  std::string template_text;
  std::optional<std::string> user_id;
  platform::HttpClient client;
};

// One history report followed by the paste-back. It touches none of the application's windows.
struct AcceptJob {
  platform::AppHandle app;  // for the desktop: the clipboard, the keys and the target window
  std::string original_text;
  std::string refactored_text;
  std::string api_url;
  std::optional<std::string> organisation_id;
  std::optional<std::string> token;
  platform::HttpClient client;
  platform::WindowHandle target_window = 0;
};

// The Authorization header of the service requests that carry the session token.
inline platform::HttpHeaders bearer_headers(const std::optional<std::string>& token) {
  if (!token) return {};
  return {{"Authorization", "Bearer " + *token}};
}

}  // namespace wendra
