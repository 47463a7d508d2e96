// What a page may ask about the application: its identity from the context.
#include "platform/gtk/platform_queries.hpp"
#include "platform/gtk/shell_state.hpp"

namespace wendra::platform::gtk {

namespace {

Json name(ShellState& state, PageWindow&, const Json&) { return state.context->package.name; }
Json version(ShellState& state, PageWindow&, const Json&) { return state.context->identity.version; }
Json identifier(ShellState& state, PageWindow&, const Json&) { return state.context->identity.identifier; }
// The shell is built with the program, so its version is the program's.
Json shell_version(ShellState& state, PageWindow&, const Json&) { return state.context->identity.version; }
// Not installed from a bundle format the shell knows of.
Json bundle_type(ShellState&, PageWindow&, const Json&) { return nullptr; }

}  // namespace

const std::map<std::string, AppQuery>& app_queries() {
  static const std::map<std::string, AppQuery> table = {{"bundle_type", bundle_type},
                                                        {"identifier", identifier},
                                                        {"name", name},
                                                        {"shell_version", shell_version},
                                                        {"version", version}};
  return table;
}

}  // namespace wendra::platform::gtk
