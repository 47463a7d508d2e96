#include "platform/page/access_check.hpp"

#include <vector>

namespace wendra::platform {

namespace {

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
  std::string origin(local_origin);
  if (address.compare(0, origin.size(), origin) != 0) return false;
  // The host must end right there: "wendra-app://localhost.example/" is someone else.
  return address.size() == origin.size() || address[origin.size()] == '/' || address[origin.size()] == '?' ||
         address[origin.size()] == '#';
}

std::string page_address(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  std::string path = url;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return std::string(local_origin) + "/" + path;
}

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

Result<Unit> check_platform_command(const PageAccessPolicy& policy, const std::string& key, const std::string& label,
                                    const std::string& address, const Json& args) {
  auto refuse = [](std::string text) { return Result<Unit>::failure(std::move(text)); };
  bool local = is_local_page(address);
  if (!local) return refuse(key + " not allowed for a page from " + address);
  bool known = policy.allowed.count(key) > 0 || policy.extra_allowed.count(key) > 0;
  if (!known) return refuse(key + " not allowed. Command not found");
  if (table_admits(policy.denied, key, label, local)) return refuse(key + " not allowed on window \"" + label + "\"");
  if (table_admits(policy.allowed, key, label, local)) return success();
  if (table_admits(policy.extra_allowed, key, label, local)) {
    std::string target = window_command_target(label, args);
    if (target == label) return success();
    return refuse(key + " not allowed on window \"" + target + "\" from window \"" + label + "\"");
  }
  return refuse(key + " not allowed on window \"" + label + "\"");
}

Result<Unit> check_opener_url(const PageAccessPolicy& policy, const std::string& url) {
  auto refusal = Result<Unit>::failure("Not allowed to open url " + url);
  auto found = policy.plugin_scopes.find("opener");
  if (found == policy.plugin_scopes.end()) return refusal;
  for (const auto& entry : found->second.deny) {
    if (scope_entry_matches(entry, url)) return refusal;
  }
  for (const auto& entry : found->second.allow) {
    if (scope_entry_matches(entry, url)) return success();
  }
  return refusal;
}

}  // namespace wendra::platform
