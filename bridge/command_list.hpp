#pragma once
// Reads the page's `commands` argument into a list of Command, whole or not at all.
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"
#include "state/command.hpp"

namespace wendra {

Result<std::vector<Command>> read_command_list(const Json& value);
Result<Command> read_command(const Json& element);
Result<Command> read_command_fields(const Json& object);
// Appends what an element must be to a failure text being written.
void describe_command_record(std::string& text);

}  // namespace wendra
