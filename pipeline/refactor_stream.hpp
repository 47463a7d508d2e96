#pragma once
// The rewrite worker: the request to the service, the streamed answer read line by line, and
// the page events that report it.
#include <optional>
#include <string>

#include "pipeline/refactor_jobs.hpp"
#include "pipeline/refactor_stream_line.hpp"

namespace wendra {

inline constexpr const char* no_connection_message = "Sem conexão com o servidor. Verifique sua internet.";
inline constexpr const char* send_failed_message = "Erro ao conectar com o servidor. Tente novamente.";
inline constexpr const char* empty_result_message = "Resposta vazia. Tente novamente.";

// The worker-thread body: "refactor-reset", then the stream.
void run_refactor(RefactorJob job);

void stream_refactor(platform::AppHandle app, std::string text, std::optional<std::string> organisation_id,
                     std::string api_url, std::optional<std::string> token, platform::HttpClient client);

// The request body: {"orgId":…,"text":…}, `orgId` only with an organisation id.
std::string refactor_request_body(const std::string& text, const std::optional<std::string>& organisation_id);

}  // namespace wendra
