/*
 * Tests replace_program_file in a scratch folder. Writing through a symbolic link replaces the
 * target file, keeps its mode bits and leaves no extra file. Failures leave the folder as it was
 * and give an error naming the path. It also checks that running_program_path finds this test
 * binary.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/updater/program_file.hpp"
#include "tests/updater/updater_fixtures.hpp"

namespace wendra::platform {
namespace {

using namespace updater_testing;

// Counts a folder's direct entries.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceProgramFile, ReplacesInPlaceKeepingPermissions) {
  ScratchFolder folder;
  fs::path program = folder.path / "wendra";
  write_file(program, "old");
  ASSERT_EQ(::chmod(program.c_str(), 0750), 0);
  fs::path link = folder.path / "wendra-link";
  fs::create_symlink(program, link);

  // The content holds a NUL byte; the explicit length of 11 keeps it.
  ASSERT_TRUE(replace_program_file(link.string(), std::string("new\0program", 11)).ok());
  EXPECT_EQ(read_file(program), std::string("new\0program", 11));
  EXPECT_TRUE(fs::is_symlink(link));  // the file behind the link was replaced, not the link
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  // Two entries: the program and the link.
  EXPECT_EQ(entries_in(folder.path), 2u);  // no temporary file left
}

TEST(ReplaceProgramFile, FailsWithoutTouchingAnything) {
  ScratchFolder folder;
  auto missing = replace_program_file((folder.path / "absent").string(), "new");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("absent"), std::string::npos);
  EXPECT_EQ(entries_in(folder.path), 0u);

  // A folder nobody may create files in.
  auto unwritable = replace_program_file("/proc/self/cmdline", "new");
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().rfind("cannot write in /proc/", 0), 0u) << unwritable.error();
}

TEST(RunningProgramPath, IsThisTestProgram) {
  auto path = running_program_path();
  ASSERT_TRUE(path.has_value());
  // The name this test executable is built under.
  EXPECT_EQ(fs::path(*path).filename(), "updater_tests");
}

}  // namespace
}  // namespace wendra::platform
