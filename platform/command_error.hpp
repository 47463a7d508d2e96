#pragma once
// A page command's refusal: thrown where a command finds it cannot run, caught where the call is
// answered, and sent to the page as the refusal text (what()).
#include <stdexcept>

namespace wendra::platform {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace wendra::platform
