#include "tests/desktop/road_harness.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <stdexcept>

namespace wendra::desktop_test {

namespace {

Json post_json(httplib::Client& client, const std::string& path, const Json& body) {
  // A failed request gives null JSON. A body that is not JSON parses to a discarded value rather
  // than throwing.
  auto answer = client.Post(path.c_str(), body.dump(), "application/json");
  if (!answer) return Json();
  return Json::parse(answer->body, nullptr, false);
}

httplib::Client driver_client(const DrivenProgram& driven) {
  // Each call builds a new client. The 60 s read timeout leaves room for slow commands such as
  // asynchronous scripts.
  httplib::Client client("127.0.0.1", driven.port);
  client.set_read_timeout(60, 0);
  client.set_connection_timeout(5, 0);
  return client;
}

void switch_to(DrivenProgram& driven, const std::string& label) {
  // WebDriver commands act on the session's current window, so every helper switches first.
  // Skipping the switch when `current` already matches saves a round trip. handles.at throws for
  // an unknown label.
  if (driven.current == label) return;
  auto client = driver_client(driven);
  post_json(client, "/session/" + driven.session + "/window", {{"handle", driven.handles.at(label)}});
  driven.current = label;
}

// Sends `body` to the WebDriver command `action` of the first element that `css` finds in the
// window `label`; true when there is one and the command succeeded (its value is null).
bool act_on_element(DrivenProgram& driven, const std::string& label, const std::string& css, const std::string& action,
                    const Json& body) {
  switch_to(driven, label);
  auto client = driver_client(driven);
  const std::string session = "/session/" + driven.session;
  Json found = post_json(client, session + "/element", {{"using", "css selector"}, {"value", css}});
  if (!found["value"].is_object() || found["value"].empty()) return false;
  // A WebDriver element reference is an object with a single key. Its first value is the element
  // id, so the key never has to be named.
  std::string element = found["value"].begin().value().get<std::string>();
  Json answer = post_json(client, session + "/element/" + element + "/" + action, body);
  // A successful click or value command answers with a null value; an error answers with an object
  // instead.
  return answer.contains("value") && answer["value"].is_null();
}

}  // namespace

std::map<std::string, std::string> program_environment(const std::string& name) {
  auto environment = no_bus_environment();
  // The pid in the name keeps concurrent runs apart. Removing the directory first makes it new for
  // each run.
  std::string home = testing::TempDir() + "wendra-road-" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  // Mode 0700 (owner only) matches what the XDG base directory rules require of a runtime
  // directory.
  std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  environment["XDG_RUNTIME_DIR"] = home;
  environment["XDG_DATA_HOME"] = home + "/data";
  environment["XDG_CACHE_HOME"] = home + "/cache";
  return environment;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
  // closed before returning, so the port is only free until something else takes it.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

Service start_service() {
  Service service;
  service.process = spawn({DEVSERVICE, "--port", "0", "--stream-delay-ms", "20"}, {}, true);
  auto listening = wait_for_line(service.process, "Listening on http://127.0.0.1:", 60s);
  if (!listening) throw std::runtime_error("the stand-in service did not start");
  // The port is parsed from the text after the last colon of the service's Listening line, so
  // "...:41234" gives 41234.
  service.port = std::stoi(listening->substr(listening->rfind(':') + 1));
  service.base = "http://127.0.0.1:" + std::to_string(service.port);
  httplib::Client client("127.0.0.1", service.port);
  Json signed_in =
      post_json(client, "/api/auth/sign-in/email", {{"email", "demo@wendra.dev"}, {"password", "wendra-demo"}});
  service.token = signed_in.value("token", "");
  service.user_id = signed_in["user"].value("id", "");
  Json listed = service_get(service, "/api/commands?orgId=org_acme");
  service.commands = Json::array();
  // Keeps only id, trigger and template of each command, the shape that push_session passes to
  // sync_commands.
  for (const auto& command : listed["commands"]) {
    service.commands.push_back(
        {{"id", command["id"]}, {"trigger", command["trigger"]}, {"template", command["template"]}});
  }
  return service;
}

Json service_get(const Service& service, const std::string& path) {
  httplib::Client client("127.0.0.1", service.port);
  httplib::Headers headers{{"Authorization", "Bearer " + service.token}};
  auto answer = client.Get(path.c_str(), headers);
  if (!answer) return Json();
  return Json::parse(answer->body, nullptr, false);
}

bool set_service_faults(const Service& service, const Json& faults) {
  httplib::Client client("127.0.0.1", service.port);
  auto answer = client.Post("/__control/faults", faults.dump(), "application/json");
  return answer && answer->status == 200;
}

DrivenProgram start_driven_program(const std::string& program, const std::map<std::string, std::string>& environment) {
  require_own_x_server("cannot start the program");
  DrivenProgram driven;
  driven.port = free_port();
  driven.driver = spawn({"WebKitWebDriver", "--port=" + std::to_string(driven.port)}, environment, true);
  auto client = driver_client(driven);
  // Polls /status until the driver answers or exits. wait_exit with a zero timeout checks for an
  // exit without blocking, and a non-zero exit_code afterwards means the driver ended instead of
  // answering.
  if (!eventually([&] { return static_cast<bool>(client.Get("/status")) || wait_exit(driven.driver, 0ms); }, 60s) ||
      driven.driver.exit_code) {
    throw std::runtime_error("WebKitWebDriver did not answer on port " + std::to_string(driven.port) +
                             (driven.driver.exit_code ? " (it ended)" : ""));
  }
  // Names the program as the browser binary and starts it with --automation.
  Json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", program}, {"args", Json::array({"--automation"})}}}}}}}};
  Json created = post_json(client, "/session", capabilities);
  driven.session = created["value"].value("sessionId", "");
  if (driven.session.empty()) throw std::runtime_error("no WebDriver session: " + created.dump());
  // The program makes its three windows once its loop runs.
  Json handles = Json::array();
  // Handles are listed again on each poll, because the program's three windows appear only once
  // its loop runs.
  eventually(
      [&] {
        auto listed = client.Get(("/session/" + driven.session + "/window/handles").c_str());
        if (listed) handles = Json::parse(listed->body, nullptr, false)["value"];
        return handles.is_array() && handles.size() >= 3;
      },
      120s);
  if (!handles.is_array() || handles.size() < 3)
    throw std::runtime_error("the program made " + std::to_string(handles.is_array() ? handles.size() : 0) +
                             " of its three windows within 120 s");
  for (const auto& handle : handles) {
    post_json(client, "/session/" + driven.session + "/window", {{"handle", handle}});
    std::string label;
    eventually(
        [&] {
          // Polls until the page has set its label; a window whose page never does makes the whole
          // start fail.
          Json got = post_json(
              client, "/session/" + driven.session + "/execute/sync",
              {{"script", "return window.__WENDRA__ ? window.__WENDRA__.label : ''"}, {"args", Json::array()}});
          label = got["value"].is_string() ? got["value"].get<std::string>() : "";
          return !label.empty();
        },
        60s);
    if (label.empty()) throw std::runtime_error("a window's page never answered: " + handle.dump());
    driven.handles[label] = handle;
    // After the loop, `current` names the window switched to last, which keeps switch_to's
    // shortcut correct.
    driven.current = label;
  }
  return driven;
}

void end_driven_program(DrivenProgram& driven) {
  // The session is deleted at most once; clearing it lets a second call only stop the driver.
  if (!driven.session.empty()) {
    auto client = driver_client(driven);
    client.Delete(("/session/" + driven.session).c_str());
    driven.session.clear();
  }
  stop(driven.driver);
}

Json run_script(DrivenProgram& driven, const std::string& label, const std::string& script, const Json& args) {
  switch_to(driven, label);
  auto client = driver_client(driven);
  return post_json(client, "/session/" + driven.session + "/execute/sync",
                   {{"script", script}, {"args", args}})["value"];
}

Json run_async_script(DrivenProgram& driven, const std::string& label, const std::string& body, const Json& args) {
  switch_to(driven, label);
  auto client = driver_client(driven);
  // WebDriver passes the completion callback as the last argument; naming it `done` lets bodies
  // call done(value).
  std::string script = "const done = arguments[arguments.length - 1];\n" + body;
  return post_json(client, "/session/" + driven.session + "/execute/async",
                   {{"script", script}, {"args", args}})["value"];
}

bool click_element(DrivenProgram& driven, const std::string& label, const std::string& css) {
  return act_on_element(driven, label, css, "click", Json::object());
}

bool type_into_element(DrivenProgram& driven, const std::string& label, const std::string& css,
                       const std::string& text) {
  return act_on_element(driven, label, css, "value", {{"text", text}});
}

// The script finishes only after every listen call has resolved, so events sent after this returns
// are recorded. Repeated calls append to the same window.__recorded.
void record_events(DrivenProgram& driven, const std::string& label, const std::vector<std::string>& events) {
  run_async_script(driven, label,
                   "window.__recorded = window.__recorded || [];\n"
                   "Promise.all(arguments[0].map((name) => window.__WENDRA__.listen(name, (payload) =>\n"
                   "  window.__recorded.push([name, payload])))).then(() => done(true));",
                   Json::array({events}));
}

Json recorded_events(DrivenProgram& driven, const std::string& label) {
  return run_script(driven, label, "return window.__recorded || [];");
}

void push_session(DrivenProgram& driven, const Service& service) {
  // Invokes the bridge commands one after another, each awaited. The string result tells success
  // apart from the rejection, and a rejection is rethrown here with its message.
  Json result = run_async_script(driven, "main",
                                 "const [url, token, userId, commands] = arguments;\n"
                                 "const w = window.__WENDRA__;\n"
                                 "(async () => {\n"
                                 "  await w.invoke('set_api_url', { url });\n"
                                 "  await w.invoke('sync_token', { token });\n"
                                 "  await w.invoke('sync_org', { orgId: 'org_acme', orgName: 'Acme Moda' });\n"
                                 "  await w.invoke('sync_user', { userId });\n"
                                 "  await w.invoke('sync_commands', { commands });\n"
                                 "})().then(() => done('pushed'), (e) => done('failed: ' + e));",
                                 Json::array({service.base, service.token, service.user_id, service.commands}));
  if (result != "pushed") throw std::runtime_error("pushing the session failed: " + result.dump());
}

std::string window_titled(const std::string& title) {
  for (const auto& id : windows_named(title, false)) {
    // A candidate's name must equal the title exactly; xdotool ends its output with a newline.
    if (run({"xdotool", "getwindowname", id}).output != title + "\n") continue;
    // The tray icon's window carries the same title; it is embedded, not a window of its own.
    if (run({"xprop", "-id", id, "_XEMBED_INFO"}).output.find("_XEMBED_INFO(") != std::string::npos) continue;
    return id;
  }
  return "";
}

// A window counts as a popup menu when its _NET_WM_WINDOW_TYPE includes the popup-menu type.
bool is_popup_menu(const std::string& window) {
  return run({"xprop", "-id", window, "_NET_WM_WINDOW_TYPE"}).output.find("_NET_WM_WINDOW_TYPE_POPUP_MENU") !=
         std::string::npos;
}

bool is_viewable(const std::string& window) {
  // An empty id is reported as not viewable without running xwininfo.
  return !window.empty() && run({"xwininfo", "-id", window}).output.find("IsViewable") != std::string::npos;
}

std::string active_window_name() {
  std::string name = run({"xdotool", "getactivewindow", "getwindowname"}).output;
  // Drops the trailing newline that xdotool prints after the name.
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace wendra::desktop_test
