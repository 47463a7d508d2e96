#pragma once
#include <string>

namespace wendra {

// One slash command of the organisation.
struct Command {
  std::string id;
  std::string trigger;
  std::string template_text;  // `template`: may hold {placeholders}
  bool operator==(const Command&) const = default;
};

}  // namespace wendra
