// Behaviour that needs a shell process of its own: local storage across a restart, closing main.
#include <gtest/gtest.h>
#include <glib.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string run_child(const std::string& mode, const std::string& value, int expected_status = 0) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  std::vector<std::string> args = {"timeout", "60", self, "--child", mode, value};
  std::vector<gchar*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                          &error);
  std::string text = ran ? std::string(out ? out : "") : std::string("spawn failed: ") + error->message;
  g_clear_error(&error);
  g_free(out);
  g_free(err);
  EXPECT_TRUE(ran && WIFEXITED(status) && WEXITSTATUS(status) == expected_status) << status << " " << text;
  return text;
}

}  // namespace

TEST(RestartStorage, ValueWrittenBeforeARestartIsReadAfterIt) {
  std::string value = "kept-" + std::to_string(g_get_real_time());
  EXPECT_NE(run_child("write-and-restart", value).find("stored: \"" + value + "\""), std::string::npos);
  EXPECT_NE(run_child("read", "").find("stored: \"" + value + "\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(std::string(g_get_user_data_dir()) + "/com.wendra.app"));
}

TEST(ShellLifetime, ClosedMainIsGoneForGoodAndTheProgramRunsOnUntilExitApp) {
  EXPECT_NE(run_child("close-main", "", 7).find("has main: 0, show main: 0, has status: 1"), std::string::npos);
}
