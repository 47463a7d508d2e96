/*
 * Serves the pipe named in WENDRA_FAKE_WEBVIEW2_PIPE: one detached thread makes a pipe instance
 * per client, waits for that client to connect, then hands the instance to a C run-time thread of
 * its own. That thread reads newline-ended request lines and answers each with perform_request's
 * reply plus a newline. It closes the instance when the client leaves or a read or write fails.
 */
#include "pipe_server.hpp"

#include <process.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

#include "control_protocol.hpp"

namespace fake_webview2 {
namespace {

// WriteFile may take fewer bytes than offered, so it is called again from the first unsent byte.
bool write_all(HANDLE pipe, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    DWORD written = 0;
    if (!WriteFile(pipe, text.data() + sent, static_cast<DWORD>(text.size() - sent), &written, nullptr)) return false;
    sent += written;
  }
  return true;
}

void serve_client(HANDLE pipe) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    size_t end = pending.find('\n');
    if (end == std::string::npos) {
      DWORD read = 0;
      if (!ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) || read == 0) break;
      pending.append(buffer, read);
      continue;
    }
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    // CRLF and LF both end a request, and blank lines get no reply.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (!write_all(pipe, perform_request(line) + "\n")) break;
  }
  FlushFileBuffers(pipe);
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
}

unsigned __stdcall serve_client_thread(void* pipe) {
  serve_client(static_cast<HANDLE>(pipe));
  return 0;
}

void accept_clients(std::wstring name) {
  for (;;) {
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return;
    // ERROR_PIPE_CONNECTED means the client connected before ConnectNamedPipe was called, which
    // counts as connected.
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      CloseHandle(pipe);
      continue;
    }
    // A C run-time thread, not a std::thread: a client served before detach() could be called
    // would leave winpthreads handing the next thread a record it still writes to.
    auto thread = _beginthreadex(nullptr, 0, serve_client_thread, pipe, 0, nullptr);
    if (thread) {
      CloseHandle(reinterpret_cast<HANDLE>(thread));
    } else {
      CloseHandle(pipe);
    }
  }
}

}  // namespace

void start_pipe_server_once() {
  static std::once_flag started;
  std::call_once(started, [] {
    wchar_t name[512] = {};
    DWORD length = GetEnvironmentVariableW(L"WENDRA_FAKE_WEBVIEW2_PIPE", name, 512);
    // Zero means the variable is unset or empty. A value of 512 or more is the size the name would
    // need, which does not fit the buffer, so no server starts.
    if (length == 0 || length >= 512) return;
    // The server's threads run code of this DLL until the process ends: keep it loaded.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&start_pipe_server_once), &module);
    std::thread(accept_clients, std::wstring(name, length)).detach();
  });
}

}  // namespace fake_webview2
