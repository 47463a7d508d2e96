// Command-line options of the service program.
#pragma once

#include <string>
#include <vector>

#include "service.hpp"

namespace devservice {

// Fills `config` from the arguments (without the program name). On a bad
// argument returns false with a message in `error`; `--help` sets `help`.
bool parse_options(const std::vector<std::string>& args, Config& config, bool& help, std::string& error);

std::string usage_text();

}  // namespace devservice
