#pragma once
#include <string_view>

namespace wendra::platform {

// One diagnostic line on standard output.
void print_line(std::string_view line);
void sleep_ms(unsigned milliseconds);

}  // namespace wendra::platform
