#include "platform/console.hpp"

#include "platform/backend.hpp"

namespace wendra::platform {

void print_line(std::string_view line) { current_backend()->print_line(line); }
void sleep_ms(unsigned milliseconds) { current_backend()->sleep_ms(milliseconds); }

}  // namespace wendra::platform
