// The process entry: start-up on the desktop backend; the exit code is the event loop's.
#include <cstdio>
#include <cstdlib>

#include "app/run.hpp"
#include "platform/gtk/backend.hpp"

namespace wendra {
int run() { return run_with(RunParts{make_gtk_backend()}); }
}  // namespace wendra

int main() {
  int code = wendra::run();
  std::fflush(stdout);
  // Skip static destructors: web views and worker threads may still hold shared parts.
  std::_Exit(code);
}
