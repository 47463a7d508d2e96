// fake_webview2_ctl.exe <pipe> '<request json>': sends one request to the fake WebView2
// environment of a running program (WENDRA_FAKE_WEBVIEW2_PIPE) and prints the reply line. Waits up
// to 10 s for the pipe to appear (the program may still be starting). Exit status 1 on failure.
#include <windows.h>

#include <cstdio>
#include <string>

#include "text.hpp"

namespace {

HANDLE connect_pipe(const std::wstring& name) {
  ULONGLONG deadline = GetTickCount64() + 10000;
  for (;;) {
    HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) return pipe;
    DWORD failure = GetLastError();
    if (GetTickCount64() >= deadline) return INVALID_HANDLE_VALUE;
    if (failure == ERROR_PIPE_BUSY) {
      WaitNamedPipeW(name.c_str(), 500);
    } else {
      Sleep(50);
    }
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fake_webview2_ctl <pipe> <request json>\n");
    return 2;
  }
  HANDLE pipe = connect_pipe(argv[1]);
  if (pipe == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "fake_webview2_ctl: cannot open %s (error %lu)\n", fake_webview2::to_utf8(argv[1]).c_str(),
                 GetLastError());
    return 1;
  }
  std::string request = fake_webview2::to_utf8(argv[2]) + "\n";
  DWORD written = 0;
  if (!WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &written, nullptr) ||
      written != request.size()) {
    std::fprintf(stderr, "fake_webview2_ctl: cannot send the request (error %lu)\n", GetLastError());
    return 1;
  }
  std::string reply;
  char buffer[4096];
  while (reply.find('\n') == std::string::npos) {
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) || read == 0) break;
    reply.append(buffer, read);
  }
  CloseHandle(pipe);
  size_t end = reply.find('\n');
  if (end == std::string::npos) {
    std::fprintf(stderr, "fake_webview2_ctl: no reply\n");
    return 1;
  }
  std::fwrite(reply.data(), 1, end + 1, stdout);
  return 0;
}
