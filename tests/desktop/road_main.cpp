// The end-to-end suites share one Xvfb; the binary runs under dbus-run-session so that the
// tray's StatusNotifierItem has a bus (everything else is started without one).
#include <gtest/gtest.h>

#include <csignal>
#include <exception>

#include "tests/desktop/x_session.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  wendra::desktop_test::XServer x;
  try {
    x = wendra::desktop_test::start_xvfb();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "set-up failed: %s\n", error.what());
    return 1;
  }
  return RUN_ALL_TESTS();
}
