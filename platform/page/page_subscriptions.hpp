#pragma once
// The pages' event subscriptions, as every shell keeps them: an id for each, the window that
// asked and the event's name. Any thread.
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace wendra::platform {

struct PageSubscriptions {
  std::mutex mutex;
  std::map<long, std::pair<std::string, std::string>> entries;  // id -> (window label, event)
  long next = 1;
};

long subscribe(PageSubscriptions& subscriptions, const std::string& label, const std::string& event);
void unsubscribe(PageSubscriptions& subscriptions, long id);
bool page_listens(PageSubscriptions& subscriptions, const std::string& label, const std::string& event);
// A new document in the window starts without subscriptions.
void forget_subscriptions(PageSubscriptions& subscriptions, const std::string& label);

}  // namespace wendra::platform
