#pragma once
// An event handler added to a COM event source, removed again when the registration goes.
#include <windows.h>

#include <EventToken.h>
#include <functional>
#include <utility>
#include <vector>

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

// Adds `body` as the handler (of interface `Handler`) of one event of `source`, through its add_
// and remove_ pair, and keeps the registration in `events`.
template <class Handler, const IID& iid, class Source, class Body>
void handle_event(std::vector<EventRegistration>& events, const ComPtr<Source>& source,
                  HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
                  HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), Body body) {
  auto handler = make_handler<Handler, iid>(std::move(body));
  EventRegistrationToken token{};
  if (SUCCEEDED((source.get()->*add)(handler.get(), &token))) events.emplace_back(source, token, remove);
}

}  // namespace wendra::platform::win32
