// The bound on open rewrite streams. An open stream holds its connection's worker for as long as
// it lasts, so past the bound a new stream is refused at once rather than left to take the
// workers that every other request needs.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace devservice {

// Far fewer than the connection workers, far more than a test streams at once.
constexpr size_t kMaxOpenStreams = 64;

struct StreamSlots {
  std::atomic<size_t> open{0};
};

// One open stream's place, given back when the last copy goes (with the answer that streams).
using StreamSlot = std::shared_ptr<void>;

// A free place, or null when `kMaxOpenStreams` streams are open.
StreamSlot take_stream_slot(StreamSlots& slots);

}  // namespace devservice
