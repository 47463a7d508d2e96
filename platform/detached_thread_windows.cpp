#include <process.h>
#include <windows.h>

#include <memory>
#include <utility>

#include "platform/detached_thread.hpp"

namespace wendra::platform {

namespace {

unsigned __stdcall run_body(void* argument) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return 0;
}

}  // namespace

bool start_detached_thread(std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // The thread owns the body from here on; the handle is not needed.
  auto thread = _beginthreadex(nullptr, 0, run_body, owned.get(), 0, nullptr);
  if (thread == 0) return false;
  owned.release();
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

}  // namespace wendra::platform
