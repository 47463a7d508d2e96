#include "bridge/sync_commands.hpp"

#include <mutex>

#include "platform/backend.hpp"

namespace wendra {

// Each command replaces its cell's value and writes its line while holding the lock, so a reader
// that waits for the lock sees both.

void sync_commands(platform::Backend& backend, CommandsState& state, std::vector<Command> commands) {
  std::lock_guard guard(state.mutex);
  state.value = std::move(commands);
  backend.print_line("Synced " + std::to_string(state.value.size()) + " commands");
}

void sync_org(platform::Backend& backend, OrgState& state, std::string org_id, const std::string& org_name) {
  std::lock_guard guard(state.mutex);
  state.value = std::move(org_id);
  backend.print_line("Synced org: " + org_name + " (" + *state.value + ")");
}

void sync_user(platform::Backend& backend, UserIdState& state, std::string user_id) {
  std::lock_guard guard(state.mutex);
  state.value = std::move(user_id);
  backend.print_line("Synced user: " + *state.value);
}

void sync_token(platform::Backend& backend, TokenState& state, std::string token) {
  std::lock_guard guard(state.mutex);
  // Only the text of length zero means "no token"; blanks are a token.
  if (token.empty()) state.value.reset();
  else state.value = std::move(token);
  backend.print_line("Token synced");
}

void set_api_url(platform::Backend& backend, ApiUrlState& state, std::string url) {
  std::lock_guard guard(state.mutex);
  state.value = std::move(url);
  backend.print_line("API URL set to: " + state.value);
}

std::string greet(const std::string& name) { return "Hello, " + name + "! You've been greeted from Wendra!"; }

}  // namespace wendra
