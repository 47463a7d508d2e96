#include "stream_slots.hpp"

namespace devservice {

StreamSlot take_stream_slot(StreamSlots& slots) {
  if (slots.open.fetch_add(1) >= kMaxOpenStreams) {
    slots.open.fetch_sub(1);
    return nullptr;
  }
  StreamSlots* owner = &slots;
  // Any non-null pointer does: only the deleter matters.
  return StreamSlot(owner, [](StreamSlots* held) { held->open.fetch_sub(1); });
}

}  // namespace devservice
