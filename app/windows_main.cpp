// The process entry of the Windows program: start-up on the Win32 backend; the exit code is the
// event loop's.
#include <cstdio>
#include <cstdlib>

#include "app/run.hpp"
#include "platform/win32/backend.hpp"

namespace wendra {
int run() { return run_with(RunParts{make_win32_backend()}); }
}  // namespace wendra

int main() {
  int code = wendra::run();
  std::fflush(stdout);
  // Skip static destructors: worker threads may still hold shared parts.
  std::_Exit(code);
}
