// The single-instance socket of the program itself: a flood of idle connections from the same
// user neither spins the program nor keeps a later start from handing its link over, and a later
// start whose first instance never answers says so and fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/desktop/single_instance_client.hpp"
#include "tests/desktop/x_session.hpp"

namespace wendra::desktop_test {
namespace {

const std::string identifier = "com.wendra.app";
const std::string unanswered = "Single instance: the running instance did not answer";

// Runtime, data and cache directories of the program's own, new for this test.
struct ProgramHome {
  std::string directory;
  std::map<std::string, std::string> environment;
  explicit ProgramHome(const std::string& name) {
    directory = testing::TempDir() + "wendra-instance-" + name + "-" + std::to_string(getpid());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    chmod(directory.c_str(), 0700);
    environment = no_bus_environment();
    environment["XDG_RUNTIME_DIR"] = directory;
    environment["XDG_DATA_HOME"] = directory + "/data";
    environment["XDG_CACHE_HOME"] = directory + "/cache";
  }
  ~ProgramHome() { std::filesystem::remove_all(directory); }
  std::string socket_path() const { return directory + "/" + identifier + ".sock"; }
  std::string lock_path() const { return directory + "/" + identifier + ".lock"; }
};

TEST(ProgramSingleInstance, IdleConnectionsDoNotSpinItAndALaterStartStillHandsOver) {
  ProgramHome home("flood");
  // The common default limit of open files, which 1,100 connections exceed.
  Child first = spawn({"sh", "-c", "ulimit -n 1024 && exec \"$0\"", WENDRA_PROGRAM}, home.environment, true);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home.socket_path()); }, 20s));
  ASSERT_TRUE(eventually([&] { return !windows_named("Wendra").empty(); }, 20s));
  drain_lines(first, 1s);  // start-up is over

  std::vector<int> flood = flood_instance_socket(home.socket_path(), 1100, 3s);
  double used = cpu_seconds_over(first.pid, 2s);
  EXPECT_LT(used, 0.5) << "CPU seconds in 2 s with " << flood.size() << " idle connections";

  // The flood stays open: the program has to close its ends itself.
  Child later = spawn({WENDRA_PROGRAM, "wendra://auth?code=later"}, home.environment, true);
  EXPECT_EQ(wait_exit(later, 20s), 0);
  for (int fd : flood) close(fd);
  EXPECT_FALSE(wait_exit(first, 100ms)) << "the first instance ended";
}

TEST(ProgramSingleInstance, ALaterStartWithoutAnAnswerSaysSoAndFails) {
  using Silence = SilentFirstInstance::Silence;
  for (Silence silence : {Silence::never_accepts, Silence::keeps_quiet, Silence::answers_half}) {
    SCOPED_TRACE(static_cast<int>(silence));
    ProgramHome home("silent");
    SilentFirstInstance silent(home.lock_path(), home.socket_path(), silence);
    Child later = spawn({WENDRA_PROGRAM, "wendra://auth?code=1"}, home.environment, true);
    auto code = wait_exit(later, 30s);
    ASSERT_TRUE(code.has_value()) << "the later start still waits";
    EXPECT_NE(*code, 0);
    auto lines = drain_lines(later, 500ms);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(unanswered, 0), 0u) << lines[0];
  }
}

}  // namespace
}  // namespace wendra::desktop_test
