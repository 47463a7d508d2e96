// The .desktop entry as a desktop environment reads it: it declares the wendra: scheme, and a
// link handed to it starts `wendra <link>`.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

TEST(DesktopEntry, DeclaresTheSchemeAndHandsTheLinkToTheProgram) {
  // A stand-in `wendra` on PATH (the entry's TryExec needs one) records the arguments it was started with.
  std::string dir = testing::TempDir() + "desktop-entry-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string recorded = dir + "/arguments";
  std::ofstream(dir + "/wendra") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << recorded << ".part && mv " << recorded
                                 << ".part " << recorded << "\n";
  chmod((dir + "/wendra").c_str(), 0755);
  setenv("PATH", (dir + ":" + std::getenv("PATH")).c_str(), 1);

  GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(DESKTOP_ENTRY);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(entry)), "Wendra");
  EXPECT_STREQ(g_app_info_get_executable(G_APP_INFO(entry)), "wendra");
  EXPECT_TRUE(g_app_info_supports_uris(G_APP_INFO(entry)));
  const char* const* types = g_app_info_get_supported_types(G_APP_INFO(entry));
  ASSERT_NE(types, nullptr);
  EXPECT_STREQ(types[0], "x-scheme-handler/wendra");
  EXPECT_EQ(types[1], nullptr);

  GList* uris = g_list_append(nullptr, const_cast<char*>("wendra://auth?code=abc"));
  GError* error = nullptr;
  EXPECT_TRUE(g_app_info_launch_uris(G_APP_INFO(entry), uris, nullptr, &error)) << (error ? error->message : "");
  g_list_free(uris);
  for (int i = 0; i < 200 && !std::filesystem::exists(recorded); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(recorded);
  std::stringstream arguments;
  arguments << in.rdbuf();
  EXPECT_EQ(arguments.str(), "wendra://auth?code=abc\n");
  g_object_unref(entry);
}

}  // namespace
