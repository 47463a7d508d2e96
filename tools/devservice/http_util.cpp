/*
 * Writes JSON answers and reads request fields strictly. Any reader that fails has already written
 * a 400 or 413 error into `res`, so the caller only has to return.
 */
#include "http_util.hpp"

namespace devservice {

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, int status, const std::string& message) {
  send_json(res, status, {{"message", message}});
}

bool field_fits(const std::string& key, size_t size, httplib::Response& res) {
  if (size <= kMaxFieldBytes) return true;
  // kMaxFieldBytes / 1024 reports the bound in KiB, which is 64 at the current value.
  send_error(res, 413, "O campo '" + key + "' passa de " + std::to_string(kMaxFieldBytes / 1024) + " KiB.");
  return false;
}

std::optional<nlohmann::json> read_json_object(const httplib::Request& req, httplib::Response& res) {
  // Parsing without exceptions yields a discarded value on bad input, so an empty body also gets
  // the 400 here.
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    send_error(res, 400, "O corpo da requisição não é um JSON válido.");
    return std::nullopt;
  }
  if (!body.is_object()) {
    send_error(res, 400, "O corpo da requisição deve ser um objeto JSON.");
    return std::nullopt;
  }
  return body;
}

std::optional<std::string> required_string(const nlohmann::json& body, const char* key, httplib::Response& res) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) {
    send_error(res, 400, std::string("O campo '") + key + "' é obrigatório e deve ser texto.");
    return std::nullopt;
  }
  // The length is checked through a reference before the string is copied out.
  if (!field_fits(key, it->get_ref<const std::string&>().size(), res)) return std::nullopt;
  return it->get<std::string>();
}

std::string optional_string(const nlohmann::json& body, const char* key, const std::string& fallback, bool& ok,
                            httplib::Response& res) {
  auto it = body.find(key);
  if (it == body.end()) return fallback;
  if (!it->is_string()) {
    send_error(res, 400, std::string("O campo '") + key + "' deve ser texto.");
    // `ok` is only ever set false, so the caller must start it true; several calls can share one
    // flag.
    ok = false;
    return fallback;
  }
  if (!field_fits(key, it->get_ref<const std::string&>().size(), res)) {
    ok = false;
    return fallback;
  }
  return it->get<std::string>();
}

}  // namespace devservice
