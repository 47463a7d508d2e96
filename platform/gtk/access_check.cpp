/*
 * Decides from the PageAccessPolicy tables alone whether a page may call a platform command or
 * have the opener open a URL. Only pages of the program's own origin pass. For a command, a
 * matching denial beats any grant, an allowed grant admits its window, and an extra_allowed grant
 * admits only calls aimed at the calling window. Window labels and URLs are matched with a star
 * glob.
 */
#include "platform/gtk/access_check.hpp"

#include <vector>

namespace wendra::platform::gtk {

namespace {

constexpr const char* own_origin = "wendra-app://localhost";

// Both the grant and the page must be local, and one of the grant's window patterns must match the
// label; pattern "*" admits every label.
bool grant_admits(const CommandGrant& grant, const std::string& label, bool local) {
  // Remote grants are never given; a remote page gets nothing.
  if (!grant.local || !local) return false;
  for (const auto& pattern : grant.windows) {
    if (matches_pattern(pattern, label)) return true;
  }
  return false;
}

bool table_admits(const std::map<std::string, std::vector<CommandGrant>>& table, const std::string& key,
                  const std::string& label, bool local) {
  auto found = table.find(key);
  if (found == table.end()) return false;
  for (const auto& grant : found->second) {
    if (grant_admits(grant, label, local)) return true;
  }
  return false;
}

bool scope_entry_matches(const Json& entry, const std::string& url) {
  if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) return false;
  return matches_pattern(entry["url"].get<std::string>(), url);
}

}  // namespace

bool is_local_page(const std::string& address) {
  std::string origin(own_origin);
  if (address.compare(0, origin.size(), origin) != 0) return false;
  // The host must end right there: "wendra-app://localhost.example/" is someone else.
  return address.size() == origin.size() || address[origin.size()] == '/' || address[origin.size()] == '?' ||
         address[origin.size()] == '#';
}

// On a mismatch after a star, the star takes one more text character and matching resumes after
// it. "a*c" against "abbc": the star stands for "b", then for "bb", and then "c" matches. Trailing
// stars match nothing, so "*" matches "".
bool matches_pattern(const std::string& pattern, const std::string& text) {
  // Iterative glob with backtracking to the latest star.
  std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string window_command_target(const std::string& caller, const Json& args) {
  if (args.is_object() && args.contains("label") && args["label"].is_string()) return args["label"].get<std::string>();
  return caller;
}

// The checks run in a fixed order. First the origin, then the key must appear in one of the grant
// tables (else it is reported as not found), then denials before either kind of grant.
std::optional<std::string> check_platform_command(const PageAccessPolicy& policy, const std::string& key,
                                                  const std::string& label, const std::string& address,
                                                  const Json& args) {
  bool local = is_local_page(address);
  if (!local) return key + " not allowed for a page from " + address;
  bool known = policy.allowed.count(key) > 0 || policy.extra_allowed.count(key) > 0;
  if (!known) return key + " not allowed. Command not found";
  if (table_admits(policy.denied, key, label, local)) return key + " not allowed on window \"" + label + "\"";
  if (table_admits(policy.allowed, key, label, local)) return std::nullopt;
  if (table_admits(policy.extra_allowed, key, label, local)) {
    std::string target = window_command_target(label, args);
    // main calling with label "main", or with no label, passes; with label "settings" it is
    // refused.
    if (target == label) return std::nullopt;
    return key + " not allowed on window \"" + target + "\" from window \"" + label + "\"";
  }
  return key + " not allowed on window \"" + label + "\"";
}

// Deny entries are checked before allow entries, so a URL matching both is refused; a missing
// opener scope, or no matching allow entry, refuses too.
std::optional<std::string> check_opener_url(const PageAccessPolicy& policy, const std::string& url) {
  auto found = policy.plugin_scopes.find("opener");
  if (found == policy.plugin_scopes.end()) return "Not allowed to open url " + url;
  for (const auto& entry : found->second.deny) {
    if (scope_entry_matches(entry, url)) return "Not allowed to open url " + url;
  }
  for (const auto& entry : found->second.allow) {
    if (scope_entry_matches(entry, url)) return std::nullopt;
  }
  return "Not allowed to open url " + url;
}

}  // namespace wendra::platform::gtk
