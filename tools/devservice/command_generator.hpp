// The stand-in for generating commands from a description: one command per
// chosen category from a fixed table, with the description woven in. It is
// deliberately simple; the real service uses a language model.
#pragma once

#include <string>
#include <vector>

namespace devservice {

struct GeneratedCommand {
  std::string trigger;
  std::string template_text;
  std::string description;
  std::string category;
};

// `taken` holds the organisation's triggers (lower case); generated triggers
// avoid them by appending 2, 3, …
std::vector<GeneratedCommand> generate_commands(const std::string& prompt, const std::vector<std::string>& categories,
                                                std::vector<std::string> taken);

}  // namespace devservice
