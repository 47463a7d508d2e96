// The end-to-end suites share one Xvfb; the binary runs under dbus-run-session so that the
// tray's StatusNotifierItem has a bus (everything else is started without one).
#include <gtest/gtest.h>

#include <csignal>

#include "tests/desktop/x_session.hpp"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::signal(SIGPIPE, SIG_IGN);
  wendra::desktop_test::XServer x = wendra::desktop_test::start_xvfb();
  int result = RUN_ALL_TESTS();
  stop(x.server);
  return result;
}
