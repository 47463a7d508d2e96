// What the program that the suites start asks of the network at start-up: nothing, whatever the
// environment names. Its requests over HTTP and HTTPS would go through the proxy named here, a
// loopback listener that notes every connection it is offered and what it was asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/x_session.hpp"
#include "tests/support/loopback_socket.hpp"

namespace wendra::desktop_test {
namespace {

class ProxyListener {
 public:
  ProxyListener() : listener_(test::listen_on_loopback(port_)) {
    serving_ = std::thread([this] {
      while (!ending_) {
        if (test::wait_socket_readable(listener_, 50) <= 0) continue;
        int connection = test::accept_connection(listener_);
        if (connection < 0) continue;
        char buffer[512];
        long got = test::wait_socket_readable(connection, 2000) > 0
                       ? test::receive_bytes(connection, buffer, sizeof buffer)
                       : 0;
        std::string asked(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
        {
          std::lock_guard lock(mutex_);
          asked_.push_back(asked.substr(0, asked.find("\r\n")));
        }
        test::close_socket(connection);
      }
    });
  }
  ~ProxyListener() {
    ending_ = true;
    serving_.join();
    test::close_socket(listener_);
  }
  ProxyListener(const ProxyListener&) = delete;
  ProxyListener& operator=(const ProxyListener&) = delete;

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  int port_ = 0;
  int listener_;
  std::atomic<bool> ending_{false};
  std::mutex mutex_;
  std::vector<std::string> asked_;
  std::thread serving_;
};

TEST(ProgramNetwork, AStartAsksNothingOfTheNetworkWhateverProxiesTheEnvironmentNames) {
  ProxyListener proxy;
  const std::string home = testing::TempDir() + "wendra-network-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  auto environment = no_bus_environment();
  environment["XDG_RUNTIME_DIR"] = home;
  environment["XDG_DATA_HOME"] = home + "/data";
  environment["XDG_CACHE_HOME"] = home + "/cache";
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    environment[name] = proxy.address();
  }
  environment["no_proxy"] = "";
  environment["NO_PROXY"] = "";

  Child program = spawn({WENDRA_PROGRAM}, environment, true);
  ASSERT_TRUE(eventually([] { return !windows_named("Wendra").empty(); }, 60s));
  // A later start is answered by the first once its loop runs, past the start-up that begins the
  // update check.
  Child later = spawn({WENDRA_PROGRAM}, environment, true);
  EXPECT_EQ(wait_exit(later, 60s), 0);
  EXPECT_EQ(proxy.asked(), std::vector<std::string>());
  stop(program);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace wendra::desktop_test
