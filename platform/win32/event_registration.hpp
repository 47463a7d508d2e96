#pragma once
// An event handler added to a COM event source, removed again when the registration goes.
#include <windows.h>

#include <EventToken.h>
#include <functional>
#include <utility>

#include "platform/win32/com_ptr.hpp"

namespace wendra::platform::win32 {

class EventRegistration {
 public:
  EventRegistration() = default;
  template <class Source>
  EventRegistration(ComPtr<Source> source, EventRegistrationToken token,
                    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken))
      : remove_([source, token, remove] { (source.get()->*remove)(token); }) {}
  EventRegistration(EventRegistration&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
  EventRegistration& operator=(EventRegistration&& other) noexcept {
    if (this != &other) {
      release();
      remove_ = std::exchange(other.remove_, nullptr);
    }
    return *this;
  }
  EventRegistration(const EventRegistration&) = delete;
  EventRegistration& operator=(const EventRegistration&) = delete;
  ~EventRegistration() { release(); }

 private:
  void release() {
    if (auto remove = std::exchange(remove_, nullptr)) remove();
  }
  std::function<void()> remove_;
};

}  // namespace wendra::platform::win32
