#pragma once
// Which captured texts are slash commands, and which of the organisation's commands one names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/command.hpp"

namespace wendra {

// The lookup key of a slash-command candidate: the lowercase form of everything after the
// leading "/". A candidate is "/" followed by text without U+0020 and without another "/"
// (the rest may be empty). nullopt for every other text.
std::optional<std::string> slash_command_key(std::string_view trimmed_text);

// The first command whose lowercased trigger equals the key, in list order.
std::optional<Command> find_command(const std::vector<Command>& commands, std::string_view key);

}  // namespace wendra
