#pragma once
// The rewrite's page events, each emitted by a main-thread task that the worker posts. A task
// that cannot be posted, or an event that cannot be emitted, is dropped.
#include <string>

#include "platform/types.hpp"

namespace wendra {

void post_refactor_reset(const platform::AppHandle& app);
void post_refactor_chunk(const platform::AppHandle& app, std::string result_so_far);
void post_refactor_done(const platform::AppHandle& app, std::string original, std::string refactored);
void post_refactor_error(const platform::AppHandle& app, std::string message);
void post_empty_refactor_error(const platform::AppHandle& app);

}  // namespace wendra
