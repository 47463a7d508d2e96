#include "platform/app_queries.hpp"

namespace wendra::platform {

namespace {

Json name(const AppContext& context) { return context.package.name; }
Json version(const AppContext& context) { return context.identity.version; }
Json identifier(const AppContext& context) { return context.identity.identifier; }
// The shell is built with the program, so its version is the program's.
Json shell_version(const AppContext& context) { return context.identity.version; }
// Not installed from a bundle format the shell knows of.
Json bundle_type(const AppContext&) { return nullptr; }

}  // namespace

const std::map<std::string, AppQuery>& app_queries() {
  static const std::map<std::string, AppQuery> table = {{"bundle_type", bundle_type},
                                                        {"identifier", identifier},
                                                        {"name", name},
                                                        {"shell_version", shell_version},
                                                        {"version", version}};
  return table;
}

}  // namespace wendra::platform
