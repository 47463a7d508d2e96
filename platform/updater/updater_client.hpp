#pragma once
// The updater's own HTTP connections: HTTPS only, full certificate and host-name checks, its
// own user agent and no time-out of its own.
#include "platform/http.hpp"
#include "platform/updater.hpp"

namespace wendra::platform {

Result<HttpClient> make_updater_client(const UpdaterOptions& options);

}  // namespace wendra::platform
