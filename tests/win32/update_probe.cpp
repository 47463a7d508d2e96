// The updater's road as the start-up check takes it: asks the feed named on the command line for
// a release newer than the given version, trusting the given authority, then downloads, verifies
// and installs it (on Windows the installer hand-off ends the process with 0). Prints what
// happened when the road stops early.
//   update_probe FEED_URL PUBKEY_BASE64 CA_FILE CURRENT_VERSION
#include <cstdio>
#include <string>

#include "platform/headless/headless_backend.hpp"
#include "platform/updater.hpp"
#include "platform/updater/version_order.hpp"

int main(int argc, char** argv) {
  using namespace wendra::platform;
  if (argc != 5) return 2;
  UpdaterConfig config{{argv[1]}, argv[2]};
  UpdaterOptions options;
  options.ca_file = argv[3];
  auto current = parse_semantic_version(argv[4]);
  if (!current) return 2;
  auto found = find_update(config, *current, options);
  if (!found) {
    std::printf("no feed: %s\n", found.error().c_str());
    return 1;
  }
  if (!found.value()) {
    std::printf("nothing newer\n");
    return 1;
  }
  std::printf("Update available: %s\n", found.value()->version.c_str());
  std::fflush(stdout);
  // The probe prints what it needs itself; the in-memory backend takes the updater's own lines.
  HeadlessBackend backend;
  auto installed = download_update(backend, *found.value(), nullptr, nullptr);
  std::printf("not installed: %s\n", installed ? "the hand-off returned" : installed.error().c_str());
  return 1;
}
