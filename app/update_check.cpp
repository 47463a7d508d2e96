#include "app/update_check.hpp"

namespace wendra {

void check_for_update(platform::AppHandle) {}

}  // namespace wendra
