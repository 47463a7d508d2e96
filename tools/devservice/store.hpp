// In-memory data of the stand-in service: accounts, organisations, commands,
// history, brand profiles. One mutex guards the whole store; handlers lock it
// for the length of one request's reads and writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace devservice {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

struct User {
  std::string id;
  std::string email;
  std::string name;
  std::string password_hash;  // libsodium crypto_pwhash_str; empty: cannot sign in
};

struct Organization {
  std::string id;
  std::string name;
};

struct Membership {
  std::string user_id;
  std::string org_id;
  std::string role;  // "admin" or "member"
};

struct Command {
  std::string id;
  std::string org_id;
  std::string trigger;
  std::string template_text;
  std::string description;
  std::string category;
  TimePoint created_at;
};

struct HistoryEntry {
  std::string id;
  std::string org_id;   // empty when the report named no organisation
  std::string user_id;  // empty when unknown (command use without a user)
  std::string type;     // "refactor", "command", or whatever a report sent
  std::string trigger;  // commands only
  std::string original_text;
  std::string refactored_text;
  TimePoint created_at;
};

struct GlossaryEntry {
  std::string from;
  std::string to;
};

// The organisation's voice profile, which the stand-in rewrite applies.
struct BrandProfile {
  std::string org_id;
  std::string tone;
  std::vector<GlossaryEntry> glossary;
  std::string sign_off;
  TimePoint updated_at;
};

struct Session {
  std::string user_id;
  TimePoint created_at;
};

struct HandbackCode {
  std::string user_id;
  TimePoint expires_at;
};

struct UserEvent {
  std::string user_id;
  std::string event;
  nlohmann::json properties;
  TimePoint at;
};

struct Store {
  std::mutex mutex;
  std::vector<User> users;
  std::vector<Organization> organizations;
  std::vector<Membership> memberships;
  std::vector<Command> commands;
  std::vector<HistoryEntry> history;                   // oldest first
  std::map<std::string, BrandProfile> brand_profiles;  // by organisation id
  std::map<std::string, Session> sessions;             // by token
  std::map<std::string, HandbackCode> handback_codes;  // by code
  std::vector<UserEvent> user_events;
  std::uint64_t next_id = 1;
};

struct SeedOptions {
  std::string demo_email;
  std::string demo_password_hash;
  TimePoint now;
};

// Fills an empty store with the demo data: the demo user, three
// organisations (demo is admin of one, member of another, outside the third),
// commands, brand profiles and history of both kinds.
void seed_store(Store& store, const SeedOptions& options);

// A new id with the given prefix ("cmd_", "hist_", "user_"); store lock held.
std::string next_id(Store& store, const std::string& prefix);

// Lookups; store lock held. Null when absent.
User* find_user_by_id(Store& store, const std::string& id);
User* find_user_by_email(Store& store, const std::string& email);
Command* find_command(Store& store, const std::string& id);
const Membership* find_membership(const Store& store, const std::string& user_id, const std::string& org_id);

// "2026-12-16T06:43:00.000Z"
std::string iso_time(TimePoint t);

nlohmann::json user_json(const User& user);
nlohmann::json command_json(const Command& command);
nlohmann::json history_json(const HistoryEntry& entry);
nlohmann::json brand_profile_json(const BrandProfile& profile);

}  // namespace devservice
