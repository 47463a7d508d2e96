// Fault switches: ways to make the service fail on purpose, for tests.
// Set on the command line or through the control endpoint.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace devservice {

struct Faults {
  // Stop listening: connections are refused until the switch is cleared.
  bool refuse = false;
  // Requests the switches below apply to: path prefixes; empty means every
  // path except the control endpoint.
  std::vector<std::string> paths;
  // Hold matching requests this long before anything of the answer is sent.
  int stall_head_ms = 0;
  // Answer matching requests with this status and body instead of serving them.
  int error_status = 0;
  nlohmann::json error_body;  // null: {"message":"Falha simulada."}
  // Rewrite stream only.
  int stall_mid_stream_ms = 0;            // after the first line
  std::optional<std::string> error_line;  // `error` line after the first chunk, then the end
  bool invalid_utf8 = false;              // a line that is not UTF-8 after the first chunk
  bool crlf = false;                      // lines end with CR LF
  bool no_space = false;                  // "data:" without the space
  int long_stream_chunks = 0;             // this many extra chunk lines before `done`
  int long_line_bytes = 0;                // one chunk line of this many bytes after the first chunk
  int long_line_count = 0;                // that line this many times; 0: once
  std::optional<int> stream_delay_ms;     // pause between lines; absent: the start value
};

// Reads the control body / --faults value. Unknown keys and ill-typed values
// are errors; the message names the key.
bool faults_from_json(const nlohmann::json& j, Faults& out, std::string& error);
nlohmann::json faults_to_json(const Faults& faults);

// Switch state shared by the handlers, guarded by its own mutex. Every change
// bumps `generation` and wakes sleepers, so stalls end when switches change.
struct Switches {
  std::mutex mutex;
  std::condition_variable changed;
  Faults faults;
  int start_stream_delay_ms = 30;
  std::uint64_t generation = 0;
  bool stopping = false;
  bool main_refusing = false;  // the main port is closed (the refuse switch has taken effect)
};

Faults current_faults(Switches& switches);
void replace_faults(Switches& switches, Faults faults);
void stop_switches(Switches& switches);

// Sleeps up to `ms`. Returns false when the service is stopping. With
// `end_on_change`, a change of the switches ends the wait early (true).
bool pause_ms(Switches& switches, int ms, bool end_on_change);

// Whether the head faults apply to a request path.
bool fault_applies(const Faults& faults, const std::string& path);

}  // namespace devservice
