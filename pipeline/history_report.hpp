#pragma once
#include <optional>
#include <string>

#include "pipeline/refactor_jobs.hpp"

namespace wendra {

// {"orgId":…,"originalText":…,"refactoredText":…,"type":"refactor"}, `orgId` only with one.
std::string history_record_body(const AcceptJob& job);

// The accept worker: reports the pair to the history, waits 150 ms, then pastes the clipboard
// into the target window.
void save_history_and_paste(AcceptJob job);

}  // namespace wendra
