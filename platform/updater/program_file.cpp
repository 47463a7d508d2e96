/*
 * Finds the running program's file and replaces a file's contents as one atomic step. The new
 * content goes to a hidden temporary file in the target's folder, where it is written in full,
 * given the old file's mode bits, flushed and closed. It is then renamed over the target, and the
 * folder is flushed afterwards. A failure at any step before the rename closes and removes the
 * temporary file, so the target is left as it was.
 */
#include "platform/updater/program_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace wendra::platform {

namespace {

std::string reason(int error) { return std::strerror(error); }

// write may store only part of the buffer, so each pass drops the bytes already written and loops
// until none are left. An interrupted call (EINTR) is retried. Any other error returns false with
// errno still set for the caller's message.
bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The rename itself is made durable by flushing the folder; a failure here changes nothing
// about the replacement that already happened.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::string> running_program_path() {
  std::error_code error;
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path.string();
}

Result<Unit> replace_program_file(const std::string& target_path, std::string_view content) {
  using R = Result<Unit>;
  std::error_code error;
  // Replace the file itself, not a link that points at it.
  std::filesystem::path target = std::filesystem::canonical(target_path, error);
  if (error) return R::failure("cannot find " + target_path + ": " + error.message());
  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) != 0)
    return R::failure("cannot read " + target.string() + ": " + reason(errno));

  std::string folder = target.parent_path().string();
  // The temporary file sits next to the target, so rename stays on one file system. For
  // /opt/app/tool the pattern is /opt/app/.tool.update-XXXXXX, and mkstemp fills in the six X's.
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  // mkstemp rewrites the name in place, so it needs a writable, NUL-terminated copy of the
  // pattern.
  std::vector<char> temp_name(pattern.begin(), pattern.end());
  temp_name.push_back('\0');
  int fd = ::mkstemp(temp_name.data());
  if (fd < 0) return R::failure("cannot write in " + folder + ": " + reason(errno));
  std::string temp(temp_name.data());

  // errno is saved first because close and unlink can overwrite it, so the message names the step
  // that failed. fd is set to -1 once it is closed, which keeps this lambda from closing it a
  // second time.
  auto fail = [&](const std::string& what) {
    int saved = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return R::failure(what + ": " + reason(saved));
  };
  if (!write_all(fd, content)) return fail("cannot write " + temp);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits of st_mode.
  if (::fchmod(fd, old_file.st_mode & 07777) != 0) return fail("cannot set the permissions of " + temp);
  if (::fsync(fd) != 0) return fail("cannot flush " + temp);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("cannot close " + temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace " + target.string());
  sync_folder(folder);
  return success();
}

}  // namespace wendra::platform
