#pragma once
#include "platform/app_context.hpp"

namespace wendra {

// What the pages of the three windows may call of the shell's and its plug-ins' commands.
platform::PageAccessPolicy build_page_access_policy();

}  // namespace wendra
