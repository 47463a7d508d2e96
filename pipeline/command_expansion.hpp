#pragma once
// The expansion of a matched slash command: the command-use request, the text it settles on,
// and either the fill-variables hand-over to the page or the paste-back.
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/refactor_jobs.hpp"

namespace wendra {

// The worker-thread body.
void expand_command(ExpandJob job);

// `api_url` + "/api/commands/" + the id as one percent-encoded path segment + "/use".
std::string command_use_url(const std::string& api_url, std::string_view command_id);

// Brings `main` forward and emits "fill-variables" {template, variables}; runs on the main thread.
void emit_fill_variables(const platform::AppHandle& app, const std::string& template_text,
                         const std::vector<std::string>& variables);

}  // namespace wendra
