// The services suites run inside one Xvfb of their own, with GTK on it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <exception>

#include "tests/desktop/x_session.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::signal(SIGPIPE, SIG_IGN);  // a child that ended must not end the tests
  using namespace wendra::desktop_test;
  XServer x;
  try {
    x = start_xvfb();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "set-up failed: %s\n", error.what());
    return 1;
  }
  for (const auto& [name, value] : no_bus_environment()) {
    if (!std::getenv("WENDRA_TEST_KEEP_BUS") || name != "DBUS_SESSION_BUS_ADDRESS")
      setenv(name.c_str(), value.c_str(), 1);
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::string problem = x_server_problem();
    std::fprintf(stderr, "set-up failed: GTK cannot open %s (%s)\n", x.display.c_str(),
                 problem.empty() ? "the server is this suite's own and answers" : problem.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
