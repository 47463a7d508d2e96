#include "pipeline/slash_command.hpp"

#include "pipeline/text_rules.hpp"

namespace wendra {

std::optional<std::string> slash_command_key(std::string_view trimmed_text) {
  if (trimmed_text.empty() || trimmed_text.front() != '/') return std::nullopt;
  std::string_view rest = trimmed_text.substr(1);
  // Only the ASCII space and slash disqualify; tabs and line breaks stay part of the word.
  if (rest.find(' ') != std::string_view::npos || rest.find('/') != std::string_view::npos) return std::nullopt;
  return lowercase(rest);
}

std::optional<Command> find_command(const std::vector<Command>& commands, std::string_view key) {
  for (const Command& command : commands) {
    if (lowercase(command.trigger) == key) return command;
  }
  return std::nullopt;
}

}  // namespace wendra
