// The URL opener on a desktop with no registered handler: xdg-open's verdict decides, and a
// failure carries its reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {
namespace {

namespace fs = std::filesystem;

class UrlOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wendra-opener-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    for (const char* dir : {"bin", "data", "config"}) fs::create_directories(root / dir);
    // GIO finds no handler: no desktop files, no mime defaults, no virtual file systems.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv("PATH", (root / "bin").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }

  // An xdg-open that runs `body` with the address as $1.
  void xdg_open(const std::string& body) {
    auto script = root / "bin" / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  std::string read(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
  }

  fs::path root;
};

const std::string address = "https://example.com/desktop-auth";

TEST_F(UrlOpener, FailsWithTheReasonWhenXdgOpenIsMissing) {
  auto opened = open_in_default_handler(address);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("xdg-open"), std::string::npos) << opened.error();
}

TEST_F(UrlOpener, FailsWithTheStatusWhenXdgOpenFindsNoBrowser) {
  xdg_open("echo \"$1\" > " + (root / "asked").string() + "; exit 3");
  auto opened = open_in_default_handler(address);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().find("xdg-open ended with status 3"), std::string::npos) << opened.error();
  EXPECT_EQ(read(root / "asked"), address + "\n");
}

TEST_F(UrlOpener, OpensWhenXdgOpenHandsTheAddressOn) {
  xdg_open("echo \"$1\" > " + (root / "asked").string() + "; exit 0");
  EXPECT_TRUE(open_in_default_handler(address).ok());
  EXPECT_EQ(read(root / "asked"), address + "\n");
}

TEST_F(UrlOpener, OpensWhenXdgOpenRunsTheBrowserOn) {
  auto release = root / "release";
  ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
  // A browser in the foreground: xdg-open lasts until the test lets it end.
  xdg_open("echo \"$1\" > " + (root / "asked").string() + "; read _ < " + release.string());
  EXPECT_TRUE(open_in_default_handler(address).ok());
  // Opening the pipe waits for the script to read from it, after it has written the address.
  int fd = open(release.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "\n", 1), 1);
  close(fd);
  EXPECT_EQ(read(root / "asked"), address + "\n");
}

}  // namespace
}  // namespace wendra::platform::gtk
