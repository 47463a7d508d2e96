/*
 * Keeps a process-wide count of the fake's live COM objects by kind, under one mutex, which
 * count_object changes and live_objects copies out.
 */
#include "com_object.hpp"

#include <mutex>

namespace fake_webview2 {
namespace {

struct LiveObjects {
  std::mutex mutex;
  std::map<std::string, long> by_kind;
};

LiveObjects& live() {
  static LiveObjects* objects = new LiveObjects();  // outlives every object, also at exit
  return *objects;
}

}  // namespace

void count_object(const char* kind, int change) {
  LiveObjects& objects = live();
  std::lock_guard lock(objects.mutex);
  long& count = objects.by_kind[kind];
  count += change;
  // A kind whose count reaches zero is removed, so copies list only kinds still alive.
  if (count == 0) objects.by_kind.erase(kind);
}

std::map<std::string, long> live_objects() {
  LiveObjects& objects = live();
  std::lock_guard lock(objects.mutex);
  return objects.by_kind;
}

}  // namespace fake_webview2
