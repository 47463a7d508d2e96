// Sign-in and sign-up by email, the desktop code exchange, session, sign-out.
#include <algorithm>

#include "auth.hpp"
#include "http_util.hpp"
#include "routes.hpp"

namespace devservice {

namespace {

// A shape check only: exactly one '@', neither first nor last, and no space character. "a@b"
// passes; "@b", "a@" and "a@b@c" fail. Tabs and other whitespace are not checked.
bool looks_like_email(const std::string& email) {
  const auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos &&
         std::none_of(email.begin(), email.end(), [](char c) { return c == ' '; });
}

// The email and password of a sign-in or sign-up body; nullopt once the error answer is sent.
struct EmailAndPassword {
  // The whole body is kept so sign-up can read more fields, such as name, after the shared ones.
  nlohmann::json body;
  std::string email;
  std::string password;
};

// Each helper that fails has already written the error answer, so callers only return on nullopt.
std::optional<EmailAndPassword> read_email_and_password(const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_object(req, res);
  if (!body) return std::nullopt;
  auto email = required_string(*body, "email", res);
  if (!email) return std::nullopt;
  auto password = required_string(*body, "password", res);
  if (!password) return std::nullopt;
  return EmailAndPassword{std::move(*body), std::move(*email), std::move(*password)};
}

void answer_session(httplib::Response& res, const User& user, const std::string& token) {
  res.set_header("Set-Cookie", session_cookie(token));
  send_json(res, 200, {{"token", token}, {"user", user_json(user)}});
}

}  // namespace

void add_auth_routes(httplib::Server& server, Service& service) {
  server.Post("/api/auth/sign-in/email", [&](const httplib::Request& req, httplib::Response& res) {
    auto signing = read_email_and_password(req, res);
    if (!signing) return;
    const std::string& email = signing->email;
    const std::string& password = signing->password;

    // Stays empty when no user has this email, and the empty hash goes through verify_password
    // like any other.
    std::string hash;
    {
      std::lock_guard lock(service.store.mutex);
      if (const User* user = find_user_by_email(service.store, email)) hash = user->password_hash;
    }
    // Hashing is slow: verify outside the lock.
    if (!verify_password(hash, password)) {
      send_error(res, 401, "Email ou senha inválidos.");
      return;
    }
    // The user is looked up again under a new lock because the store could change while it was
    // unlocked, so the first pointer cannot be kept.
    std::lock_guard lock(service.store.mutex);
    const User* user = find_user_by_email(service.store, email);
    if (!user) {
      send_error(res, 401, "Email ou senha inválidos.");
      return;
    }
    answer_session(res, *user, open_session(service.store, user->id, service_now(service)));
  });

  server.Post("/api/auth/sign-up/email", [&](const httplib::Request& req, httplib::Response& res) {
    auto signing = read_email_and_password(req, res);
    if (!signing) return;
    const std::string& email = signing->email;
    const std::string& password = signing->password;
    auto name = required_string(signing->body, "name", res);
    if (!name) return;
    if (!looks_like_email(email)) {
      send_error(res, 400, "Informe um email válido.");
      return;
    }
    // size() counts bytes, so each accented character counts more than once towards the 8.
    if (password.size() < 8) {
      send_error(res, 400, "A senha deve ter pelo menos 8 caracteres.");
      return;
    }
    if (name->empty()) {
      send_error(res, 400, "Informe seu nome.");
      return;
    }
    // Hashing happens before the lock is taken; the duplicate check below runs under the lock, so
    // two sign-ups racing on one email cannot both be stored.
    const std::string hash = hash_password(password, service.config.fast_hash);
    std::lock_guard lock(service.store.mutex);
    if (find_user_by_email(service.store, email)) {
      send_error(res, 409, "Já existe uma conta com este email.");
      return;
    }
    // The user is copied into the store, and the local copy feeds the answer.
    User user{next_id(service.store, "user_"), email, *name, hash};
    service.store.users.push_back(user);
    answer_session(res, user, open_session(service.store, user.id, service_now(service)));
  });

  server.Post("/api/auth/desktop/exchange", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, res);
    if (!body) return;
    auto code = required_string(*body, "code", res);
    if (!code) return;
    std::lock_guard lock(service.store.mutex);
    auto user_id = redeem_handback_code(service.store, *code, service_now(service));
    // A code that redeem_handback_code rejects and a user who no longer exists both give the same
    // 401.
    const User* user = user_id ? find_user_by_id(service.store, *user_id) : nullptr;
    if (!user) {
      send_error(res, 401, "Código inválido ou expirado.");
      return;
    }
    // Unlike sign-in, no cookie is set: the token travels only in the JSON body.
    const std::string token = open_session(service.store, user->id, service_now(service));
    send_json(res, 200, {{"token", token}, {"user", user_json(*user)}});
  });

  server.Get("/api/session", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    // at() throws std::out_of_range if this token has no session, so this line relies on
    // require_user having matched a session for the same token.
    const Session& session = service.store.sessions.at(request_token(req));
    send_json(
        res, 200,
        {{"user", user_json(*user)}, {"session", {{"userId", user->id}, {"createdAt", iso_time(session.created_at)}}}});
  });

  // Ending a session that does not exist is not an error: the result is the same.
  server.Post("/api/logout", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string token = request_token(req);
    {
      std::lock_guard lock(service.store.mutex);
      // An empty token is skipped, and erasing a token that is not in the map does nothing.
      if (!token.empty()) service.store.sessions.erase(token);
    }
    // The cookie is overwritten with an empty token whether or not a session was found.
    res.set_header("Set-Cookie", session_cookie(""));
    send_json(res, 200, {{"success", true}});
  });
}

}  // namespace devservice
