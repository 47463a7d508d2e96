// Placeholder bodies until the capture pipeline lands.
#include "pipeline/review_commands.hpp"
#include "pipeline/shortcut_handler.hpp"
#include "pipeline/simulated_keys.hpp"

namespace wendra {
// Ignores every shortcut event, so no capture starts.
void handle_shortcut(const platform::AppHandle&, const platform::Shortcut&, platform::ShortcutState) {}
// Writes no clipboard, reports nothing and pastes nothing.
void accept_refactor(const platform::AppHandle&, std::string, std::string, const std::shared_ptr<OrgState>&,
                     const std::shared_ptr<TokenState>&, const std::shared_ptr<ApiUrlState>&,
                     const std::shared_ptr<HttpClientState>&) {}
void discard_refactor(const platform::AppHandle&) {}
// Shows no preview and starts no stream.
void retry_refactor(const platform::AppHandle&, const std::shared_ptr<LastRefactorState>&,
                    const std::shared_ptr<TokenState>&, const std::shared_ptr<ApiUrlState>&,
                    const std::shared_ptr<HttpClientState>&) {}
// With no parameters, these overload the app-handle versions in simulated_keys.hpp rather than
// replace them; they send no keys.
void simulate_copy() {}
void simulate_paste() {}
}  // namespace wendra
