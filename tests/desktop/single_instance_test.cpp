// The single-instance lock between real processes: later starts hand their link (or a request
// to show the main window) to the first and end with 0; a first instance that died leaves no
// obstacle; a runtime directory others can enter is not used.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/desktop/x_session.hpp"

namespace wendra::desktop_test {
namespace {

struct Probe {
  std::string runtime_dir;
  std::string identifier;
  Child start(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> argv{SINGLE_INSTANCE_PROBE, identifier};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return spawn(argv, {{"XDG_RUNTIME_DIR", runtime_dir}}, true);
  }
};

Probe make_probe(const std::string& name, mode_t mode = 0700) {
  std::string dir = testing::TempDir() + "runtime-" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  chmod(dir.c_str(), mode);
  return Probe{dir, "dev.wendra.test-" + name};
}

TEST(SingleInstance, LaterStartsHandOverAndEnd) {
  Probe probe = make_probe("handover");
  Child first = probe.start();
  ASSERT_TRUE(wait_for_line(first, "first", 5s));

  struct Case {
    std::vector<std::string> arguments;
    std::string delivered;
  };
  const Case cases[] = {
      {{"wendra://auth?code=abc"}, "message wendra://auth?code=abc"},
      {{}, "message show"},
      {{"wendra://auth?code=second&state=x y"}, "message wendra://auth?code=second&state=x y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delivered);
    Child later = probe.start(c.arguments);
    EXPECT_EQ(wait_exit(later, 10s), 0);
    EXPECT_TRUE(drain_lines(later, 100ms).empty());
    EXPECT_EQ(read_line(first, 5s), c.delivered);
  }
}

TEST(SingleInstance, AFirstInstanceThatDiedLeavesNoObstacle) {
  Probe probe = make_probe("stale");
  {
    Child dead = probe.start();
    ASSERT_TRUE(wait_for_line(dead, "first", 5s));
    kill(dead.pid, SIGKILL);
    wait_exit(dead, 5s);
  }
  Child next = probe.start({"wendra://auth?code=abc"});
  EXPECT_TRUE(wait_for_line(next, "first", 5s));
  Child later = probe.start();
  EXPECT_EQ(wait_exit(later, 10s), 0);
  EXPECT_EQ(read_line(next, 5s), "message show");
}

TEST(SingleInstance, ARuntimeDirectoryOthersCanEnterIsNotUsed) {
  Probe probe = make_probe("open", 0777);
  Child first = probe.start();
  ASSERT_TRUE(wait_for_line(first, "first", 5s));
  EXPECT_FALSE(std::filesystem::exists(probe.runtime_dir + "/" + probe.identifier + ".sock"));
  // The fallback directory of our own still gives one instance.
  Child later = probe.start({"wendra://auth?code=abc"});
  EXPECT_EQ(wait_exit(later, 10s), 0);
  EXPECT_EQ(read_line(first, 5s), "message wendra://auth?code=abc");
}

}  // namespace
}  // namespace wendra::desktop_test
