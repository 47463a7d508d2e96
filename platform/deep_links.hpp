#pragma once
// Links of the program's own URL scheme as every shell gives them to its pages: the link the
// process was started with goes to the first page that listens for the deep-link event, once;
// a link a later start hands over goes to every page that listens; a later start without a link
// brings main forward. Any thread.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_context.hpp"
#include "platform/json.hpp"
#include "platform/types.hpp"

namespace wendra::platform {

inline constexpr const char* deep_link_event = "deep-link://new-url";

struct DeepLinks {
  std::mutex mutex;
  // The latest links, none before any.
  std::optional<std::vector<std::string>> current;
  // The start link has not reached a deep-link listener yet.
  bool start_link_pending = false;
};

// The first argument after the program's own path that is a link of the program's schemes.
std::optional<std::string> link_from_arguments(const std::vector<std::string>& args, const AppContext& context);

// The link the process was started with: the current one, kept for the first listener.
void keep_start_link(DeepLinks& links, const std::string& link);

// The current links as the deep-link query answers them: an array, or null before any.
Json current_links(DeepLinks& links);

// A page subscribed to `event`: the start link's payload when this is the first deep-link
// listener since the start (given out once), else nothing.
std::optional<Json> take_start_link(DeepLinks& links, const std::string& event);

// A later start's link (or none: "show main"), on the main thread of `app`'s shell.
void hand_over_link(const AppHandle& app, DeepLinks& links, const std::optional<std::string>& link);

// What a start finds: no other instance (it is the first and listens for later starts), one that
// took its link (or its request to show main), or one that did not answer in time.
enum class InstanceClaim { first, handed_over, unanswered };

}  // namespace wendra::platform
