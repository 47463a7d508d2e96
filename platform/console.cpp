#include "platform/console.hpp"

#include <cstdio>
#include <string>

namespace wendra::platform {

void write_stdout_line(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace wendra::platform
