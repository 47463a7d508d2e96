#pragma once
#include "platform/types.hpp"

namespace wendra {

// Control+C and Control+V into whatever window is in front.
void simulate_copy(const platform::AppHandle& app);
void simulate_paste(const platform::AppHandle& app);

}  // namespace wendra
