// The release feed that the update check asks: a setting of the build, compiled into each program
// on its own, so that the programs the suites start can point it at nothing.
#include "app/configuration.hpp"

#ifndef WENDRA_RELEASE_FEED
#error "WENDRA_RELEASE_FEED names the release feed (empty: none)"
#endif

namespace wendra {

const char* const release_feed_address = WENDRA_RELEASE_FEED;

}  // namespace wendra
