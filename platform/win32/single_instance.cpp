// One running instance per user session: the first start owns a named mutex and listens on a
// named pipe; a later start sends its link, or a request to show the main window, waits for the
// answer and ends.
//
// The names carry the user's SID and the session id; the mutex and the pipe admit the current
// user only; the first pipe instance is created with FILE_FLAG_FIRST_PIPE_INSTANCE, so a pipe
// another process made first is never served, and a later start sends nothing to a pipe whose
// server is not this program run by this user (a sign-in code must not reach anybody else).
//
// Wire format, one line per connection: "link <url>\n" or "show\n"; the answer is "ok\n". Lines
// are bounded, reads wait a bounded time, and only links of the program's own schemes are taken.
#include <windows.h>
// after windows.h, which it needs
#include <sddl.h>
#include <shellapi.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <thread>

#include "platform/deep_link_schemes.hpp"
#include "platform/deep_links.hpp"
#include "platform/detached_thread.hpp"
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
  return name;
}

// The user of a process's token (the current process's with nullptr).
struct ProcessUser {
  std::vector<unsigned char> buffer;
  PSID sid() const { return buffer.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid; }
};

ProcessUser user_of(HANDLE process) {
  ProcessUser user;
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return user;
  OwnedHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return user;
  user.buffer.resize(size);
  if (!GetTokenInformation(token, TokenUser, user.buffer.data(), size, &size)) user.buffer.clear();
  return user;
}

std::wstring sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!sid || !ConvertSidToStringSidW(sid, &text)) return L"unknown-user";
  std::wstring copy = text;
  LocalFree(text);
  return copy;
}

// A security descriptor that lets the current user, and nobody else, use the object.
struct UserOnly {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  UserOnly() {
    std::wstring sddl = L"D:P(A;;GA;;;" + sid_text(user_of(GetCurrentProcess()).sid()) + L")";
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      attributes.lpSecurityDescriptor = descriptor;
    }
  }
  ~UserOnly() {
    if (descriptor) LocalFree(descriptor);
  }
  UserOnly(const UserOnly&) = delete;
  UserOnly& operator=(const UserOnly&) = delete;
  SECURITY_ATTRIBUTES* get() { return descriptor ? &attributes : nullptr; }
};

std::wstring session_name(const std::string& identifier) {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return safe_name(identifier) + L"-" + sid_text(user_of(GetCurrentProcess()).sid()) + L"-" + std::to_wstring(session);
}

std::wstring image_of(HANDLE process) {
  wchar_t path[MAX_PATH * 4];
  DWORD length = sizeof path / sizeof path[0];
  if (!QueryFullProcessImageNameW(process, 0, path, &length)) return {};
  return std::wstring(path, length);
}

// The process serving the pipe is this program, run by this user; its id, or 0.
DWORD trusted_server(HANDLE pipe) {
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe, &server) || server == 0) return 0;
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server));
  if (!process) return 0;
  ProcessUser theirs = user_of(process.handle);
  ProcessUser ours = user_of(GetCurrentProcess());
  if (!theirs.sid() || !ours.sid() || !EqualSid(theirs.sid(), ours.sid())) return 0;
  std::wstring their_image = image_of(process.handle);
  std::wstring our_image = image_of(GetCurrentProcess());
  if (their_image.empty() || CompareStringOrdinal(their_image.c_str(), -1, our_image.c_str(), -1, TRUE) != CSTR_EQUAL) {
    return 0;
  }
  return server;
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

HANDLE create_pipe_instance(const std::wstring& pipe_name, bool first, UserOnly& security) {
  DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  return CreateNamedPipeW(pipe_name.c_str(), open_mode,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, security.get());
}

// Serves one connection at a time; the next instance is made before the last one is closed, so
// the name is never free for another process to take.
void listen_for_later_starts(std::wstring pipe_name, OwnedHandle* first_pipe, Deliver deliver,
                             std::vector<std::string> schemes) {
  UserOnly security;
  std::unique_ptr<OwnedHandle> pipe(first_pipe);
  for (;;) {
    OVERLAPPED step{};
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    step.hEvent = event.handle;
    bool connected = ConnectNamedPipe(pipe->handle, &step) != FALSE;
    if (!connected) {
      DWORD error = GetLastError();
      if (error == ERROR_PIPE_CONNECTED) connected = true;
      else if (error == ERROR_IO_PENDING) {
        DWORD unused = 0;
        connected = GetOverlappedResult(pipe->handle, &step, &unused, TRUE) != FALSE;
      }
    }
    if (connected) serve_one(pipe->handle, deliver, schemes);
    auto next = std::make_unique<OwnedHandle>(create_pipe_instance(pipe_name, false, security));
    DisconnectNamedPipe(pipe->handle);
    if (!*next) return;
    pipe = std::move(next);
  }
}

bool hand_over(const std::wstring& pipe_name, const std::optional<std::string>& link) {
  auto deadline = std::chrono::steady_clock::now() + connect_patience;
  for (;;) {
    OwnedHandle pipe(CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe) {
      DWORD server = trusted_server(pipe.handle);
      if (!server) {
        std::fputs("the single-instance pipe is served by another program: nothing handed over\n", stdout);
        return false;
      }
      // The first instance may then bring its window to the front.
      AllowSetForegroundWindow(server);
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

std::wstring instance_pipe_name(const std::string& identifier) {
  return L"\\\\.\\pipe\\" + session_name(identifier) + L".links";
}

std::wstring instance_mutex_name(const std::string& identifier) {
  return L"Local\\" + session_name(identifier) + L".instance";
}

InstanceClaim claim_single_instance(const AppContext& context, const std::optional<std::string>& link,
                                    Deliver on_handed) {
  UserOnly security;
  // Kept for the life of the process: it marks this one as the first.
  HANDLE mutex = CreateMutexW(security.get(), TRUE, instance_mutex_name(context.identity.identifier).c_str());
  bool first = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
  std::wstring pipe_name = instance_pipe_name(context.identity.identifier);
  if (!first) {
    if (mutex) CloseHandle(mutex);
    if (!hand_over(pipe_name, link)) {
      std::fputs("the running instance did not answer\n", stdout);
      std::fflush(stdout);
      return InstanceClaim::unanswered;
    }
    return InstanceClaim::handed_over;
  }
  auto pipe = std::make_unique<OwnedHandle>(create_pipe_instance(pipe_name, true, security));
  if (!*pipe) {
    // Another process made the pipe first: later starts cannot reach this one, but it runs.
    std::printf("the single-instance pipe is taken by another process (error %lu): later starts cannot hand over\n",
                GetLastError());
    std::fflush(stdout);
    return InstanceClaim::first;
  }
  OwnedHandle* listening = pipe.release();
  bool started = start_detached_thread(
      [pipe_name, listening, on_handed = std::move(on_handed), schemes = deep_link_schemes(context)]() mutable {
        listen_for_later_starts(pipe_name, listening, std::move(on_handed), std::move(schemes));
      });
  if (!started) {
    delete listening;
    std::fputs("cannot start the single-instance listener: later starts cannot hand over\n", stdout);
    std::fflush(stdout);
  }
  return InstanceClaim::first;
}

}  // namespace wendra::platform::win32
