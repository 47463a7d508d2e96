// Accounts and sessions: password hashes, session tokens, the session cookie,
// and the one-time codes of the browser sign-in hand-back.
#pragma once

#include <optional>
#include <string>

#include <httplib.h>

#include "store.hpp"

namespace devservice {

inline constexpr const char* kSessionCookie = "wendra_session";
inline constexpr auto kHandbackLifetime = std::chrono::minutes(2);

// libsodium's crypto_pwhash_str; `fast` uses the smallest valid limits (tests only).
std::string hash_password(const std::string& password, bool fast);
bool verify_password(const std::string& hash, const std::string& password);

// 32 random bytes as 64 lower-case hex digits.
std::string random_token();

// The Set-Cookie value carrying a session token (empty token: clears it).
std::string session_cookie(const std::string& token);

// The token a request carries: the bearer token when an Authorization header
// is present, else the session cookie. Empty when none.
std::string request_token(const httplib::Request& req);

// A new session for the user; store lock held. Returns the token.
std::string open_session(Store& store, const std::string& user_id, TimePoint now);

// The signed-in user, or answers 401 and returns null; store lock held.
const User* require_user(Store& store, const httplib::Request& req, httplib::Response& res);

// The user's role in the organisation, or answers 403 and returns null; store lock held.
const Membership* require_member(Store& store, const std::string& user_id, const std::string& org_id,
                                 httplib::Response& res);

// As require_member, and answers 403 unless the role is "admin".
const Membership* require_admin(Store& store, const std::string& user_id, const std::string& org_id,
                                httplib::Response& res);

// A one-time code valid for two minutes; store lock held.
std::string issue_handback_code(Store& store, const std::string& user_id, TimePoint now);

// The user id for a code still valid; the code is used up either way.
std::optional<std::string> redeem_handback_code(Store& store, const std::string& code, TimePoint now);

}  // namespace devservice
