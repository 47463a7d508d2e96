// Behaviour that needs a shell process of its own: local storage across a restart, closing main.
#include <gtest/gtest.h>
#include <glib.h>

#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>
#include <string>
#include <vector>

namespace {

// Reads the Linux /proc link to find this test binary, so the child runs the same program with
// --child.
std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs this test program as a shell child (bounded to 60 s); its standard output.
std::string run_child(const std::vector<std::string>& child_args, int expected_status = 0) {
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  // Wrapping the child in `timeout 60` means a hung child is killed, its exit status then differs
  // from the expected one, and the test fails instead of hanging.
  std::vector<std::string> args = {"timeout", "60", self_path(), "--child"};
  args.insert(args.end(), child_args.begin(), child_args.end());
  std::vector<gchar*> argv;
  // arg.data() gives the writable char pointers that g_spawn_sync wants. `args` owns those bytes
  // and lives until after the call; the trailing nullptr ends argv.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // G_SPAWN_SEARCH_PATH lets "timeout" be found on PATH. Standard output and standard error are
  // both captured, but only standard output is returned.
  bool ran =
      g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error);
  std::string text = ran ? std::string(out ? out : "") : std::string("spawn failed: ") + error->message;
  g_clear_error(&error);
  g_free(out);
  g_free(err);
  // status is a wait status, so a child killed by a signal fails here even if the expected code is
  // 0.
  EXPECT_TRUE(ran && WIFEXITED(status) && WEXITSTATUS(status) == expected_status) << status << " " << text;
  return text;
}

// For modes that take one value; "read" passes an empty one.
std::string run_child(const std::string& mode, const std::string& value, int expected_status = 0) {
  return run_child(std::vector<std::string>{mode, value}, expected_status);
}

// The path is made unique with this process's id and removed first, so a stale file cannot pass
// for a signal from the child.
std::string temp_flag(const char* name) {
  std::string path = std::string(g_get_tmp_dir()) + "/" + name + "-" + std::to_string(getpid());
  std::filesystem::remove(path);
  return path;
}

}  // namespace

// The real-time stamp makes the value differ on each run. The second child only reads, so the
// value can only have come from storage kept across the first child's restart.
TEST(RestartStorage, ValueWrittenBeforeARestartIsReadAfterIt) {
  std::string value = "kept-" + std::to_string(g_get_real_time());
  EXPECT_NE(run_child("write-and-restart", value).find("stored: \"" + value + "\""), std::string::npos);
  EXPECT_NE(run_child("read", "").find("stored: \"" + value + "\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(std::string(g_get_user_data_dir()) + "/com.wendra.app"));
}

TEST(ShellLifetime, ClosedMainIsGoneForGoodAndTheProgramRunsOnUntilExitApp) {
  // The close-main child is expected to exit with status 7; its printed counters show main gone,
  // status still there, and nothing reaching main after the close.
  std::string out = run_child("close-main", "", 7);
  EXPECT_NE(out.find("has main: 0, show main: 0, has status: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("emitted after close: 1, hide main: 0, focus main: 0"), std::string::npos) << out;
}

TEST(ShellLifetime, AClosedWindowsViewAndContentManagerAreReleased) {
  std::string out = run_child("close-main", "", 7);
  ASSERT_NE(out.find("watching main: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("main's view released: 1, content manager released: 1"), std::string::npos) << out;
}

TEST(DeepLinks, TheStartLinkReachesTheFirstListener) {
  std::string flag = temp_flag("start-link");
  // The link on the first instance's own command line must be delivered to the listener and also
  // be the current link before that.
  std::string out = run_child({"deep-link", flag, "wendra://auth?code=first"});
  EXPECT_NE(out.find("links: [\"wendra://auth?code=first\"], current before: [\"wendra://auth?code=first\"]"),
            std::string::npos)
      << out;
  std::filesystem::remove(flag);
}

TEST(DeepLinks, ALaterStartHandsItsLinkToTheRunningPage) {
  std::string flag = temp_flag("first-instance");
  // popen runs the command through the shell, hence the single quotes around the paths.
  std::string command = "timeout 60 '" + self_path() + "' --child deep-link '" + flag + "'";
  // Run asynchronously because the first instance keeps running while the second is started; popen
  // collects its output until it exits.
  auto first = std::async(std::launch::async, [command] {
    std::string text;
    if (FILE* child = popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, child)) text += buffer;
      pclose(child);
    }
    return text;
  });
  // Polls for up to 300 × 100 ms = 30 s for the flag the first instance writes once it listens, so
  // the second start cannot come too early.
  for (int round = 0; round < 300 && !std::filesystem::exists(flag); ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(std::filesystem::exists(flag)) << "the first instance never listened";
  std::string second_flag = temp_flag("second-instance");
  run_child({"deep-link", second_flag, "wendra://auth?code=second"});
  // If the second start had opened windows of its own, it would have written its own flag.
  EXPECT_FALSE(std::filesystem::exists(second_flag)) << "the second start opened windows of its own";
  // Waits for the first instance to exit. It must have received the second link while having no
  // current link of its own.
  std::string out = first.get();
  EXPECT_NE(out.find("links: [\"wendra://auth?code=second\"], current before: null"), std::string::npos) << out;
  std::filesystem::remove(flag);
}
