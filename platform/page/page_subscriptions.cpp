/*
 * Holds the pages' subscriptions in one map under its lock. subscribe hands out ids, unsubscribe
 * and forget_subscriptions erase entries, and page_listens scans for a window and event pair.
 */
#include "platform/page/page_subscriptions.hpp"

namespace wendra::platform {

long subscribe(PageSubscriptions& subscriptions, const std::string& label, const std::string& event) {
  std::lock_guard guard(subscriptions.mutex);
  // Ids only grow from 1, so none is reused. The same window and event subscribed twice gets two
  // ids.
  long id = subscriptions.next++;
  subscriptions.entries[id] = {label, event};
  return id;
}

void unsubscribe(PageSubscriptions& subscriptions, long id) {
  std::lock_guard guard(subscriptions.mutex);
  // An unknown or already erased id erases nothing.
  subscriptions.entries.erase(id);
}

bool page_listens(PageSubscriptions& subscriptions, const std::string& label, const std::string& event) {
  std::lock_guard guard(subscriptions.mutex);
  for (const auto& [id, entry] : subscriptions.entries) {
    if (entry.first == label && entry.second == event) return true;
  }
  return false;
}

void forget_subscriptions(PageSubscriptions& subscriptions, const std::string& label) {
  std::lock_guard guard(subscriptions.mutex);
  std::erase_if(subscriptions.entries, [&](const auto& entry) { return entry.second.first == label; });
}

}  // namespace wendra::platform
