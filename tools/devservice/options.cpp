/*
 * Turns command-line arguments into a Config. Plain options are written straight into the config.
 * Every --fault and --faults value is first gathered into one JSON object in the control
 * endpoint's shape. faults_from_json checks that object once at the end, so fault errors from the
 * command line read like those from the control endpoint.
 */
#include "options.hpp"

#include <charconv>
#include <map>

namespace devservice {

namespace {

// from_chars refuses empty text, a leading '+' or blank, and trailing characters; the value must
// also lie within low..high inclusive.
bool parse_int(const std::string& text, int low, int high, int& out) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
  out = value;
  return true;
}

// "--fault name[=value]" as the control endpoint's JSON key and value.
bool fault_switch(const std::string& switch_text, nlohmann::json& faults, std::string& error) {
  // Without '=' the value is empty, which a number-kind switch then rejects.
  const auto eq = switch_text.find('=');
  const std::string name = switch_text.substr(0, eq);
  const std::string value = eq == std::string::npos ? "" : switch_text.substr(eq + 1);
  static const std::map<std::string, std::pair<std::string, char>> table = {
      // name on the command line -> JSON key, value kind (b: none, n: number, s: text, l: list)
      {"refuse", {"refuse", 'b'}},
      {"stall-head", {"stallHeadMs", 'n'}},
      {"error-status", {"errorStatus", 'n'}},
      {"stall-mid-stream", {"stallMidStreamMs", 'n'}},
      {"error-line", {"errorLine", 's'}},
      {"invalid-utf8", {"invalidUtf8", 'b'}},
      {"crlf", {"crlf", 'b'}},
      {"no-space", {"noSpace", 'b'}},
      {"long-stream", {"longStreamChunks", 'n'}},
      {"long-line", {"longLineBytes", 'n'}},
      {"long-lines", {"longLineCount", 'n'}},
      {"paths", {"paths", 'l'}},
  };
  auto it = table.find(name);
  if (it == table.end()) {
    error = "unknown fault: " + name;
    return false;
  }
  const auto& [key, kind] = it->second;
  // Kind b switches take no value: any text after '=' is not read, and the key becomes true.
  if (kind == 'b') {
    faults[key] = true;
  } else if (kind == 'n') {
    int n = 0;
    if (!parse_int(value, 0, 100000000, n)) {
      error = "fault " + name + " needs a number";
      return false;
    }
    faults[key] = n;
  } else if (kind == 's') {
    faults[key] = value;
  } else {
    nlohmann::json list = nlohmann::json::array();
    size_t start = 0;
    // Splits on commas and drops empty pieces: "/api/a,,/api/b" gives two prefixes. An empty value
    // gives an empty list, which means every path.
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      if (comma > start) list.push_back(value.substr(start, comma - start));
      start = comma + 1;
    }
    faults[key] = list;
  }
  return true;
}

}  // namespace

std::string usage_text() {
  return "usage: wendra-devservice [options]\n"
         "  --port N              listen on 127.0.0.1:N (default 3000; 0 picks a free port)\n"
         "  --control-port N      port of the separate control listener (default 0: a free port)\n"
         "  --stream-delay-ms N   pause between rewrite stream lines (default 30)\n"
         "  --demo-email E        the demo account's email (default demo@wendra.dev)\n"
         "  --demo-password P     the demo account's password (default wendra-demo)\n"
         "  --fast-hash           cheapest password hashing (tests only)\n"
         "  --fault NAME[=VALUE]  switch a fault on (repeatable): refuse, stall-head=MS,\n"
         "                        error-status=CODE, stall-mid-stream=MS, error-line=TEXT,\n"
         "                        invalid-utf8, crlf, no-space, long-stream=N, long-line=BYTES,\n"
         "                        long-lines=N, paths=/api/a,/api/b\n"
         "  --faults JSON         the fault switches as the control endpoint takes them\n";
}

bool parse_options(const std::vector<std::string>& args, Config& config, bool& help, std::string& error) {
  nlohmann::json faults = nlohmann::json::object();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Consumes the following argument, as in "--port 8080"; "--port=8080" falls through to the
    // unknown-argument error.
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      help = true;
      // Help returns at once, so arguments after it are neither checked nor applied.
      return true;
    } else if (arg == "--fast-hash") {
      config.fast_hash = true;
    } else if (arg == "--port" || arg == "--control-port" || arg == "--stream-delay-ms") {
      if (!value(v)) return false;
      int n = 0;
      // Ports accept 0..65535, where 0 picks a free port; the stream delay accepts 0..600000 ms.
      const bool is_port = arg != "--stream-delay-ms";
      if (!parse_int(v, 0, is_port ? 65535 : 600000, n)) {
        error = arg + " needs a number, got " + v;
        return false;
      }
      (arg == "--port" ? config.port : arg == "--control-port" ? config.control_port : config.stream_delay_ms) = n;
    } else if (arg == "--demo-email") {
      if (!value(config.demo_email)) return false;
    } else if (arg == "--demo-password") {
      if (!value(config.demo_password)) return false;
      // size() counts bytes, so a password of multi-byte characters reaches 8 with fewer
      // characters.
      if (config.demo_password.size() < 8) {
        error = "--demo-password needs at least 8 characters";
        return false;
      }
    } else if (arg == "--fault") {
      if (!value(v) || !fault_switch(v, faults, error)) return false;
    } else if (arg == "--faults") {
      if (!value(v)) return false;
      auto j = nlohmann::json::parse(v, nullptr, false);
      if (!j.is_object()) {
        error = "--faults needs a JSON object";
        return false;
      }
      // update replaces top-level keys, so a later --fault or --faults wins for the same switch:
      // "--faults {\"crlf\":false} --fault crlf" ends with crlf true.
      faults.update(j);
    } else {
      error = "unknown argument: " + arg;
      return false;
    }
  }
  // Runs even when no fault was given; the empty object then yields default Faults.
  return faults_from_json(faults, config.faults, error);
}

}  // namespace devservice
