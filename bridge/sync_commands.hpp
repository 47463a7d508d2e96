#pragma once
// The session sync commands: the page pushes the signed-in session into the state cells.
#include <memory>
#include <string>
#include <vector>

#include "platform/types.hpp"
#include "state/state_cells.hpp"

namespace wendra {

// Each says what it took in one line through `backend`.
void sync_commands(platform::Backend& backend, CommandsState& state, std::vector<Command> commands);
void sync_org(platform::Backend& backend, OrgState& state, std::string org_id, const std::string& org_name);
void sync_user(platform::Backend& backend, UserIdState& state, std::string user_id);
void sync_token(platform::Backend& backend, TokenState& state, std::string token);
void set_api_url(platform::Backend& backend, ApiUrlState& state, std::string url);
// A greeting that embeds `name`; the page never calls it, it checks the bridge by hand.
std::string greet(const std::string& name);

}  // namespace wendra
