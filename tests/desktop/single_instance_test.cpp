// The single-instance lock between real processes: later starts hand their link (or a request
// to show the main window) to the first and end with 0; a first instance that died leaves no
// obstacle; a runtime directory others can enter is not used. The first instance's socket takes
// one bounded line of a known request, forwards only the program's own links, closes
// connections that send no line, and does not spin when it runs out of file descriptors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/desktop/single_instance_client.hpp"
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
  // The same with at most `descriptors` open files.
  Child start_with_file_limit(int descriptors) const {
    return spawn({"sh", "-c", "ulimit -n " + std::to_string(descriptors) + " && exec \"$0\" \"$1\"",
                  SINGLE_INSTANCE_PROBE, identifier},
                 {{"XDG_RUNTIME_DIR", runtime_dir}}, true);
  }
  std::string socket_path() const { return runtime_dir + "/" + identifier + ".sock"; }
};

// Sends `bytes` on a connection of its own; what came back once the first instance closed it.
std::string send_request(const Probe& probe, const std::string& bytes) {
  int fd = -1;
  eventually([&] { return (fd = connect_instance_socket(probe.socket_path())) >= 0; });
  if (fd < 0) return "(no connection)";
  (void)send_bytes(fd, bytes, 5s);  // an over-long line may be cut off on the way
  auto answer = read_until_closed(fd, 10s);
  close(fd);
  return answer.value_or("(still open)");
}

// A request the first instance takes and passes on: its line marks where the output of the
// requests before it ends.
void expect_show_taken(const Probe& probe, Child& first) {
  EXPECT_EQ(send_request(probe, "show\n"), "ok\n");
  EXPECT_EQ(read_line(first, 5s), "message show");
}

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
      // A link longer than the listener takes asks for the main window instead.
      {{"wendra://auth?code=" + std::string(70000, 'a')}, "message show"},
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

TEST(SingleInstance, OnlyKnownRequestsAndTheProgramsOwnLinksAreForwarded) {
  Probe probe = make_probe("schemes");
  Child first = probe.start();
  ASSERT_TRUE(wait_for_line(first, "first", 5s));
  struct Case {
    std::string line;
    std::string delivered;  // "": nothing
  };
  const Case cases[] = {
      {"link wendra://auth?code=1\n", "message wendra://auth?code=1"},
      {"link wendra:x\n", "message wendra:x"},
      {"link https://example.com/\n", ""},
      {"link javascript:alert(1)\n", ""},
      {"link file:///etc/passwd\n", ""},
      {"link WENDRA://auth?code=1\n", ""},
      {"link  wendra://auth?code=1\n", ""},
      {"link wendra\n", ""},
      {"link \n", ""},
      {"shown\n", ""},
      {"show\n", "message show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(send_request(probe, c.line), c.delivered.empty() ? "" : "ok\n");
    if (!c.delivered.empty()) {
      EXPECT_EQ(read_line(first, 5s), c.delivered);
    }
    expect_show_taken(probe, first);  // where the output of this case ends
  }
}

TEST(SingleInstance, ALineOfMoreThan64KiBIsNotTaken) {
  Probe probe = make_probe("cap");
  Child first = probe.start();
  ASSERT_TRUE(wait_for_line(first, "first", 5s));
  // Line sizes with their line feed; the cap is 65,536 bytes.
  for (std::size_t size : {std::size_t{65536}, std::size_t{65537}, std::size_t{65546}, std::size_t{300000}}) {
    SCOPED_TRACE(size);
    std::string link = "wendra://auth?code=" + std::string(size - 6 - 19, 'a');
    std::string line = "link " + link + "\n";
    ASSERT_EQ(line.size(), size);
    bool taken = size <= 65536;
    EXPECT_EQ(send_request(probe, line), taken ? "ok\n" : "");
    // Read before the next request: the line is longer than the pipe holds.
    if (taken) {
      EXPECT_EQ(read_line(first, 5s), "message " + link);
    }
    expect_show_taken(probe, first);
  }
}

TEST(SingleInstance, AConnectionThatSendsNoWholeLineIsClosed) {
  Probe probe = make_probe("idle");
  Child first = probe.start();
  ASSERT_TRUE(wait_for_line(first, "first", 5s));
  for (const std::string sent : {"", "link wendra://auth?code=1"}) {
    SCOPED_TRACE(sent);
    int fd = -1;
    ASSERT_TRUE(eventually([&] { return (fd = connect_instance_socket(probe.socket_path())) >= 0; }));
    ASSERT_TRUE(send_bytes(fd, sent, 5s));
    EXPECT_EQ(read_until_closed(fd, 20s), "");
    close(fd);
  }
  expect_show_taken(probe, first);
}

TEST(SingleInstance, RunningOutOfFileDescriptorsDoesNotSpin) {
  Probe probe = make_probe("descriptors");
  // Room for a handful of connections only.
  Child first = probe.start_with_file_limit(12);
  ASSERT_TRUE(wait_for_line(first, "first", 5s));
  std::vector<int> flood = flood_instance_socket(probe.socket_path(), 200, 2s);
  double used = cpu_seconds_over(first.pid, 2s);
  EXPECT_LT(used, 0.5) << "CPU seconds in 2 s with " << flood.size() << " connections";
  for (int fd : flood) close(fd);

  EXPECT_TRUE(wait_for_line(first, "Single instance: cannot accept a connection: Too many open files", 1s));

  Child later = probe.start({"wendra://auth?code=later"});
  EXPECT_EQ(wait_exit(later, 15s), 0);
  EXPECT_TRUE(wait_for_line(first, "message wendra://auth?code=later", 5s));
}

}  // namespace
}  // namespace wendra::desktop_test
