#include "platform/updater/updater_client.hpp"

namespace wendra::platform {

Result<HttpClient> make_updater_client(const UpdaterOptions& options) {
  HttpClientOptions client;
  // The client needs a bound; a year stands for none.
  client.bound = std::chrono::hours(24 * 365);
  client.ca_file = options.ca_file;
  client.https_only = true;
  client.user_agent = std::string("Wendra-Updater/") + program_version;
  return make_http_client(client);
}

}  // namespace wendra::platform
