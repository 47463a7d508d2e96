#pragma once
// The session sync commands: the page pushes the signed-in session into the state cells.
#include <memory>
#include <string>
#include <vector>

#include "state/state_cells.hpp"

namespace wendra {

void sync_commands(CommandsState& state, std::vector<Command> commands);
void sync_org(OrgState& state, std::string org_id, const std::string& org_name);
void sync_user(UserIdState& state, std::string user_id);
void sync_token(TokenState& state, std::string token);
void set_api_url(ApiUrlState& state, std::string url);
// A greeting that embeds `name`; the page never calls it, it checks the bridge by hand.
std::string greet(const std::string& name);

}  // namespace wendra
