// Takes the single-instance names of a program (its mutex and its pipe) before it starts, as
// another process could:
//   pipe_squatter <identifier>
// prints "squatting" once the pipe is there, "connected" for each client and "got <line>" for
// whatever a client sends, "closed" when the client goes; it ends when its input ends.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/win32/shell_state.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::wstring name = wendra::platform::win32::instance_pipe_name(argv[1]);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wendra::platform::win32::instance_mutex_name(argv[1]).c_str());
  if (!mutex) return 1;
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096,
                                 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    std::printf("cannot squat (error %lu)\n", GetLastError());
    return 1;
  }
  std::thread([] {
    // Ends with its input, which the road closes.
    while (std::getchar() != EOF) {
    }
    std::_Exit(0);
  }).detach();
  std::puts("squatting");
  std::fflush(stdout);
  for (;;) {
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) break;
    std::puts("connected");
    std::fflush(stdout);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      std::printf("got %.*s\n", static_cast<int>(got), buffer);
      std::fflush(stdout);
    }
    std::puts("closed");
    std::fflush(stdout);
    DisconnectNamedPipe(pipe);
  }
  return 0;
}
