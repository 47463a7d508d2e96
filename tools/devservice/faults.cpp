/*
 * Parses, serialises and shares the fault switches. faults_from_json fills a fresh Faults and
 * moves it into `out` only once every key has passed, so a bad body leaves the caller's switches
 * untouched. Readers of Switches take a copy under the mutex. Writers replace the whole set, bump
 * the generation and wake waiters, which is what lets pause_ms end a stall early.
 */
#include "faults.hpp"

#include <chrono>

namespace devservice {

namespace {

// Rejects non-integers and anything outside 0..100000000, checked as long long before narrowing so
// that a huge value cannot wrap into range.
bool read_int(const nlohmann::json& v, int& out) {
  if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 100000000) return false;
  out = v.get<int>();
  return true;
}

}  // namespace

bool faults_from_json(const nlohmann::json& j, Faults& out, std::string& error) {
  if (!j.is_object()) {
    error = "faults must be a JSON object";
    return false;
  }
  Faults f;
  for (const auto& [key, v] : j.items()) {
    bool ok = true;
    if (key == "refuse") {
      ok = v.is_boolean() && (f.refuse = v.get<bool>(), true);
    } else if (key == "paths") {
      ok = v.is_array();
      for (const auto& p : v) {
        if (!p.is_string()) ok = false;
        else f.paths.push_back(p.get<std::string>());
      }
    } else if (key == "stallHeadMs") {
      ok = read_int(v, f.stall_head_ms);
    } else if (key == "errorStatus") {
      // read_int stores the value before the 400..599 check runs; a failure still returns false,
      // so the value never reaches `out`.
      ok = read_int(v, f.error_status) && f.error_status >= 400 && f.error_status <= 599;
    } else if (key == "errorBody") {
      // Any JSON value is taken here, null included.
      f.error_body = v;
    } else if (key == "stallMidStreamMs") {
      ok = read_int(v, f.stall_mid_stream_ms);
    } else if (key == "errorLine") {
      ok = v.is_string() && (f.error_line = v.get<std::string>(), true);
    } else if (key == "invalidUtf8") {
      ok = v.is_boolean() && (f.invalid_utf8 = v.get<bool>(), true);
    } else if (key == "crlf") {
      ok = v.is_boolean() && (f.crlf = v.get<bool>(), true);
    } else if (key == "noSpace") {
      ok = v.is_boolean() && (f.no_space = v.get<bool>(), true);
    } else if (key == "longStreamChunks") {
      ok = read_int(v, f.long_stream_chunks);
    } else if (key == "longLineBytes") {
      ok = read_int(v, f.long_line_bytes);
    } else if (key == "longLineCount") {
      ok = read_int(v, f.long_line_count);
    } else if (key == "streamDelayMs") {
      int ms = 0;
      ok = read_int(v, ms) && (f.stream_delay_ms = ms, true);
    } else {
      error = "unknown fault switch: " + key;
      return false;
    }
    if (!ok) {
      error = "ill-typed value for fault switch: " + key;
      return false;
    }
  }
  out = std::move(f);
  return true;
}

nlohmann::json faults_to_json(const Faults& f) {
  nlohmann::json j = {{"refuse", f.refuse},
                      {"paths", f.paths},
                      {"stallHeadMs", f.stall_head_ms},
                      {"errorStatus", f.error_status},
                      {"errorBody", f.error_body},
                      {"stallMidStreamMs", f.stall_mid_stream_ms},
                      {"invalidUtf8", f.invalid_utf8},
                      {"crlf", f.crlf},
                      {"noSpace", f.no_space},
                      {"longStreamChunks", f.long_stream_chunks},
                      {"longLineBytes", f.long_line_bytes},
                      {"longLineCount", f.long_line_count}};
  // Absent optionals become JSON null rather than being left out, so the result always lists every
  // key.
  j["errorLine"] = f.error_line ? nlohmann::json(*f.error_line) : nlohmann::json();
  j["streamDelayMs"] = f.stream_delay_ms ? nlohmann::json(*f.stream_delay_ms) : nlohmann::json();
  return j;
}

Faults current_faults(Switches& s) {
  std::lock_guard lock(s.mutex);
  return s.faults;
}

void replace_faults(Switches& s, Faults faults) {
  {
    std::lock_guard lock(s.mutex);
    s.faults = std::move(faults);
    ++s.generation;
  }
  // Notified after the lock is released, so woken sleepers can take the mutex at once.
  s.changed.notify_all();
}

void stop_switches(Switches& s) {
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    ++s.generation;
  }
  s.changed.notify_all();
}

bool pause_ms(Switches& s, int ms, bool end_on_change) {
  std::unique_lock lock(s.mutex);
  const auto start_generation = s.generation;
  // The predicate is checked under the lock, so a change landing between reading the generation
  // and waiting is not missed. A timeout, a change or stopping all return here.
  s.changed.wait_for(lock, std::chrono::milliseconds(ms),
                     [&] { return s.stopping || (end_on_change && s.generation != start_generation); });
  return !s.stopping;
}

bool fault_applies(const Faults& f, const std::string& path) {
  // The control endpoint is never faulted, so tests can always switch faults off again. Prefixes
  // match plainly, so "/api" also covers "/apis".
  if (path.rfind("/__control", 0) == 0) return false;
  if (f.paths.empty()) return true;
  for (const auto& p : f.paths)
    if (path.rfind(p, 0) == 0) return true;
  return false;
}

}  // namespace devservice
