/*
 * Writes the update installer's bytes to a new, uniquely named file in the temporary folder,
 * starts it through ShellExecuteW with its arguments quoted for CommandLineToArgvW, and ends the
 * process without returning. The task set by run_before_handoff_exit is kept in a function-local
 * static and runs just before the exit. New installers share a name pattern, prefix then anything
 * then suffix, and remove_left_installers deletes files matching it on a later start.
 */
#include "platform/win32/installer_handoff.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

std::wstring quoted(const std::wstring& argument) {
  // An argument with no space, tab, newline, vertical tab or quote passes unchanged; an empty one
  // becomes a pair of quotes.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  // Backslashes are literal except before a quote, where they double (CommandLineToArgvW's rules).
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote double and gain one more to escape it, so a\"b becomes "a\\\"b";
    // backslashes before any other character stay as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

constexpr const wchar_t* installer_prefix = L"wendra-update-";
constexpr const wchar_t* installer_suffix = L"-setup.exe";

std::function<void()>& before_exit() {
  static std::function<void()> task;
  return task;
}

std::wstring temporary_folder() {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // GetTempPathW returns the required size when the buffer is too small, so a length above
  // MAX_PATH means the path did not fit.
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(folder, length);
}

Result<std::wstring> write_installer(std::string_view installer) {
  using R = Result<std::wstring>;
  std::wstring folder = temporary_folder();
  if (folder.empty()) return R::failure("the temporary folder cannot be found");
  // The process id and tick count make the name unique, and CREATE_NEW fails on an existing file
  // instead of overwriting it.
  std::wstring path = folder + installer_prefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(GetTickCount64()) + installer_suffix;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return R::failure("cannot create " + to_utf8(path) + " (error " + std::to_string(GetLastError()) + ")");
  bool written = true;
  while (written && !installer.empty()) {
    // WriteFile takes a DWORD count, so at most 1 GiB is written per call.
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(installer.size(), 1 << 30));
    DWORD wrote = 0;
    written = WriteFile(file, installer.data(), piece, &wrote, nullptr) && wrote == piece;
    installer.remove_prefix(wrote);
  }
  // The flush runs even after a failed write, and a failure of either marks the file as not
  // written.
  written = FlushFileBuffers(file) && written;
  CloseHandle(file);
  if (!written) {
    // A partly written installer is deleted so that it is never started.
    DeleteFileW(path.c_str());
    return R::failure("cannot write " + to_utf8(path));
  }
  return path;
}

}  // namespace

std::vector<std::string> update_installer_arguments() { return {"/S", "/UPDATE"}; }

void run_before_handoff_exit(std::function<void()> task) { before_exit() = std::move(task); }

void remove_left_installers() {
  std::wstring folder = temporary_folder();
  if (folder.empty()) return;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + installer_prefix + L"*" + installer_suffix).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // A file that cannot be deleted, such as an installer still running, fails quietly and stays
    // for a later start.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::wstring quoted_arguments(const std::vector<std::string>& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line.push_back(L' ');
    line += quoted(to_utf16(argument));
  }
  return line;
}

Result<Unit> hand_off_to_installer(std::string_view installer, const std::vector<std::string>& arguments) {
  auto path = write_installer(installer);
  if (!path) return Result<Unit>::failure(path.error());
  std::wstring parameters = quoted_arguments(arguments);
  auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", path.value().c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
  // ShellExecuteW signals failure with a value of 32 or less, which is the error code reported.
  if (started <= 32) {
    DeleteFileW(path.value().c_str());
    return Result<Unit>::failure("the installer could not be started (ShellExecuteW: " + std::to_string(started) + ")");
  }
  // The running installer cannot be deleted now: the next start deletes it.
  if (before_exit()) before_exit()();
  // _Exit runs no exit handlers or static destructors, so buffered output is flushed by hand
  // first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace wendra::platform::win32
