// One running instance per user session: the first start owns a named mutex and listens on a
// named pipe; a later start sends its link, or a request to show the main window, waits for the
// answer and ends.
//
// Wire format, one line per connection: "link <url>\n" or "show\n"; the answer is "ok\n". Lines
// are bounded, reads wait a bounded time, and only links of the program's own schemes are taken.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/deep_link_schemes.hpp"
#include "platform/win32/shell_state.hpp"
#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

namespace {

constexpr std::size_t longest_message = 64 * 1024;
constexpr auto connect_patience = std::chrono::seconds(3);  // the first start may not listen yet
constexpr DWORD answer_patience_ms = 3000;

using Deliver = std::function<void(std::optional<std::string>)>;

// Owns a kernel handle.
struct OwnedHandle {
  HANDLE handle = nullptr;
  explicit OwnedHandle(HANDLE h = nullptr) : handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~OwnedHandle() {
    if (handle) CloseHandle(handle);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  explicit operator bool() const { return handle != nullptr; }
};

std::wstring safe_name(const std::string& identifier) {
  std::wstring name;
  for (char c : identifier) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    name.push_back(plain ? static_cast<wchar_t>(c) : L'_');
  }
  if (name.empty()) name = L"wendra";
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return name + L"-" + std::to_wstring(session);
}

// One overlapped read or write, waited for at most `patience_ms`; the bytes moved, or -1.
long wait_for_io(HANDLE pipe, bool write, void* buffer, DWORD size, DWORD patience_ms) {
  OVERLAPPED step{};
  OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  step.hEvent = event.handle;
  DWORD moved = 0;
  BOOL done = write ? WriteFile(pipe, buffer, size, &moved, &step) : ReadFile(pipe, buffer, size, &moved, &step);
  if (!done) {
    if (GetLastError() != ERROR_IO_PENDING) return -1;
    if (WaitForSingleObject(event.handle, patience_ms) != WAIT_OBJECT_0) {
      CancelIo(pipe);
      GetOverlappedResult(pipe, &step, &moved, TRUE);
      return -1;
    }
    if (!GetOverlappedResult(pipe, &step, &moved, FALSE)) return -1;
  }
  return static_cast<long>(moved);
}

// Reads up to the first line end, within the bounds.
std::optional<std::string> read_line(HANDLE pipe) {
  std::string received;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_patience_ms);
  while (received.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || received.size() > longest_message) return std::nullopt;
    char buffer[4096];
    long got = wait_for_io(pipe, false, buffer, sizeof buffer, static_cast<DWORD>(left.count()));
    if (got <= 0) return std::nullopt;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received.substr(0, received.find('\n'));
}

bool write_text(HANDLE pipe, std::string text) {
  return wait_for_io(pipe, true, text.data(), static_cast<DWORD>(text.size()), answer_patience_ms) ==
         static_cast<long>(text.size());
}

void serve_one(HANDLE pipe, const Deliver& deliver, const std::vector<std::string>& schemes) {
  auto line = read_line(pipe);
  if (!line) return;
  if (*line == "show") {
    deliver(std::nullopt);
  } else if (line->rfind("link ", 0) == 0) {
    std::string link = line->substr(5);
    bool ours = false;
    for (const auto& scheme : schemes) ours = ours || link.rfind(scheme + ":", 0) == 0;
    if (!ours) return;
    deliver(link);
  } else {
    return;
  }
  write_text(pipe, "ok\n");
  FlushFileBuffers(pipe);
}

void listen_for_later_starts(std::wstring pipe_name, Deliver deliver, std::vector<std::string> schemes) {
  for (;;) {
    OwnedHandle pipe(CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                      PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    if (!pipe) return;
    OVERLAPPED step{};
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    step.hEvent = event.handle;
    bool connected = ConnectNamedPipe(pipe.handle, &step) != FALSE;
    if (!connected) {
      DWORD error = GetLastError();
      if (error == ERROR_PIPE_CONNECTED) connected = true;
      else if (error == ERROR_IO_PENDING) {
        DWORD unused = 0;
        connected = GetOverlappedResult(pipe.handle, &step, &unused, TRUE) != FALSE;
      }
    }
    if (connected) serve_one(pipe.handle, deliver, schemes);
    DisconnectNamedPipe(pipe.handle);
  }
}

bool hand_over(const std::wstring& pipe_name, const std::optional<std::string>& link) {
  auto deadline = std::chrono::steady_clock::now() + connect_patience;
  for (;;) {
    OwnedHandle pipe(CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe) {
      if (!write_text(pipe.handle, link ? "link " + *link + "\n" : std::string("show\n"))) return false;
      auto answer = read_line(pipe.handle);
      return answer && *answer == "ok";
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (GetLastError() == ERROR_PIPE_BUSY) WaitNamedPipeW(pipe_name.c_str(), 100);
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::vector<std::string> process_arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) return args;
  for (int index = 0; index < count; ++index) args.push_back(to_utf8(wide[index]));
  LocalFree(wide);
  return args;
}

std::optional<std::string> link_from_command_line(const AppContext& context) {
  std::vector<std::string> args = process_arguments();
  for (std::size_t index = 1; index < args.size(); ++index) {
    for (const auto& scheme : deep_link_schemes(context)) {
      if (args[index].rfind(scheme + ":", 0) == 0) return args[index];
    }
  }
  return std::nullopt;
}

bool claim_single_instance(const AppContext& context, const std::optional<std::string>& link, Deliver on_handed) {
  std::wstring name = safe_name(context.identity.identifier);
  // Kept for the life of the process: it marks this one as the first.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, (L"Local\\" + name + L".instance").c_str());
  bool first = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
  std::wstring pipe_name = L"\\\\.\\pipe\\" + name + L".links";
  if (!first) {
    if (mutex) CloseHandle(mutex);
    if (!hand_over(pipe_name, link)) {
      std::fputs("the running instance did not answer\n", stdout);
      std::fflush(stdout);
    }
    return false;
  }
  std::thread(listen_for_later_starts, pipe_name, std::move(on_handed), deep_link_schemes(context)).detach();
  return true;
}

}  // namespace wendra::platform::win32
