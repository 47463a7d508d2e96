/*
 * Implements the devservice's password, token, cookie and session helpers on top of libsodium and
 * the shared Store. Passwords are hashed and checked with crypto_pwhash_str, and every token or
 * code is 32 random bytes in hex. Sessions and hand-back codes live in the store's maps, keyed by
 * that token or code. A request's token comes from a bearer Authorization header or else from the
 * session cookie; require_user turns it into a user through store.sessions, and require_member and
 * require_admin then check the organisation role. On failure each require_ function writes the
 * HTTP error into the response itself and returns null, so the caller only has to return.
 */
#include "auth.hpp"

#include <sodium.h>

#include <stdexcept>

#include "http_util.hpp"

namespace devservice {

std::string hash_password(const std::string& password, bool fast) {
  char out[crypto_pwhash_STRBYTES];
  // With fast set, both limits drop to libsodium's minimums, which keeps hashing cheap; the hash
  // string records its own limits, so verify_password checks hashes made either way.
  const unsigned long long ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const size_t mem = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  // crypto_pwhash_str writes a NUL-terminated string into out, so the std::string is built up to
  // that terminator.
  return out;
}

bool verify_password(const std::string& hash, const std::string& password) {
  // An empty stored hash never verifies, whatever the password, and libsodium is not called for
  // it.
  if (hash.empty()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string random_token() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two hex digits per byte plus the terminator that sodium_bin2hex writes: 32 * 2 + 1 = 65 chars.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string session_cookie(const std::string& token) {
  // With an empty token the cookie has an empty value and Max-Age=0, so the browser drops the
  // stored session cookie.
  std::string cookie = std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax";
  if (token.empty()) cookie += "; Max-Age=0";
  return cookie;
}

std::string request_token(const httplib::Request& req) {
  // Any Authorization header decides on its own: if it is not a Bearer value the result is empty
  // and the cookie is not consulted.
  if (req.has_header("Authorization")) {
    const std::string value = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    return value.rfind(prefix, 0) == 0 ? value.substr(prefix.size()) : std::string();
  }
  // Cookie header: "a=1; wendra_session=…; b=2"
  const std::string cookies = req.get_header_value("Cookie");
  const std::string name = std::string(kSessionCookie) + "=";
  size_t pos = 0;
  // Walks the header one ';'-separated segment at a time, skipping leading spaces, and matches the
  // name only at a segment's start. For "a=1; wendra_session=abc; b=2", the first segment fails,
  // the second starts after its space and yields "abc". A name merely ending in the cookie name
  // does not match.
  while (pos < cookies.size()) {
    size_t end = cookies.find(';', pos);
    if (end == std::string::npos) end = cookies.size();
    size_t start = cookies.find_first_not_of(' ', pos);
    if (start != std::string::npos && start < end && cookies.compare(start, name.size(), name) == 0)
      return cookies.substr(start + name.size(), end - start - name.size());
    // Moving past the ';' also moves past the end when the last segment is reached, which ends the
    // loop.
    pos = end + 1;
  }
  return {};
}

std::string open_session(Store& store, const std::string& user_id, TimePoint now) {
  std::string token = random_token();
  store.sessions[token] = Session{user_id, now};
  return token;
}

const User* require_user(Store& store, const httplib::Request& req, httplib::Response& res) {
  const std::string token = request_token(req);
  // An empty token is never looked up, so a request with no token always gets the 401.
  auto it = token.empty() ? store.sessions.end() : store.sessions.find(token);
  // A session whose user can no longer be found counts as invalid and also gets the 401.
  const User* user = it == store.sessions.end() ? nullptr : find_user_by_id(store, it->second.user_id);
  if (!user) send_error(res, 401, "Sessão inválida ou expirada. Entre novamente.");
  return user;
}

const Membership* require_member(Store& store, const std::string& user_id, const std::string& org_id,
                                 httplib::Response& res) {
  const Membership* m = find_membership(store, user_id, org_id);
  if (!m) send_error(res, 403, "Você não tem acesso a esta organização.");
  return m;
}

const Membership* require_admin(Store& store, const std::string& user_id, const std::string& org_id,
                                httplib::Response& res) {
  const Membership* m = require_member(store, user_id, org_id, res);
  // A member who is not an admin gets a 403 with its own message; a non-member already got
  // require_member's 403, and in both cases the result is null.
  if (m && m->role != "admin") {
    send_error(res, 403, "Apenas administradores podem alterar comandos.");
    return nullptr;
  }
  return m;
}

std::string issue_handback_code(Store& store, const std::string& user_id, TimePoint now) {
  std::string code = random_token();
  // The code expires kHandbackLifetime after now, and redeem_handback_code compares against that
  // instant.
  store.handback_codes[code] = HandbackCode{user_id, now + kHandbackLifetime};
  return code;
}

std::optional<std::string> redeem_handback_code(Store& store, const std::string& code, TimePoint now) {
  auto it = store.handback_codes.find(code);
  if (it == store.handback_codes.end()) return std::nullopt;
  // The entry is copied before erase, because erase invalidates the iterator. The code is removed
  // even when it has expired, so each code can be tried once only.
  HandbackCode found = it->second;
  store.handback_codes.erase(it);
  // A code redeemed exactly at its expiry instant is already refused.
  if (now >= found.expires_at) return std::nullopt;
  return found.user_id;
}

}  // namespace devservice
