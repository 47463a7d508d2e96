/*
 * Declares the preview's accept, discard and retry handlers. The state cells come in as shared
 * pointers, and their values are copied into the job that each worker thread gets.
 */
#pragma once
#include <memory>
#include <string>

#include "platform/types.hpp"
#include "state/state_cells.hpp"

namespace wendra {

void accept_refactor(const platform::AppHandle& app, std::string text, std::string original_text,
                     const std::shared_ptr<OrgState>& org_state, const std::shared_ptr<TokenState>& token_state,
                     const std::shared_ptr<ApiUrlState>& api_url_state,
                     const std::shared_ptr<HttpClientState>& client_state);

void discard_refactor(const platform::AppHandle& app);

void retry_refactor(const platform::AppHandle& app, const std::shared_ptr<LastRefactorState>& last_state,
                    const std::shared_ptr<TokenState>& token_state, const std::shared_ptr<ApiUrlState>& api_url_state,
                    const std::shared_ptr<HttpClientState>& client_state);

}  // namespace wendra
