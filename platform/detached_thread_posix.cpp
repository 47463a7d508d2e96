/*
 * Runs body on a detached std::thread; a system_error from refusing the thread becomes false.
 */
#include <system_error>
#include <thread>
#include <utility>

#include "platform/detached_thread.hpp"

namespace wendra::platform {

bool start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace wendra::platform
