#pragma once

namespace wendra {

// Control+C and Control+V into whatever window is in front.
void simulate_copy();
void simulate_paste();

}  // namespace wendra
