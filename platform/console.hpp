#pragma once
#include <string_view>

namespace wendra::platform {

// One diagnostic line on standard output, in one write so that lines from several threads never
// mix. The program's own lines go through its backend (Backend::print_line, which the in-memory
// backend records); the desktop services, which hold no backend, write here directly.
void write_stdout_line(std::string_view line);

}  // namespace wendra::platform
