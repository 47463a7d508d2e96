#pragma once
// The nine state cells through which the page, the capture pipeline and the workers share the
// session values, the capture target and the HTTP client.
#include <optional>
#include <string>
#include <vector>

#include "platform/http.hpp"
#include "platform/state.hpp"
#include "platform/types.hpp"
#include "state/command.hpp"
#include "state/last_refactor.hpp"

namespace wendra {

using OptionalText = std::optional<std::string>;

using CommandsState = platform::Locked<std::vector<Command>, struct CommandsTag>;
using OrgState = platform::Locked<OptionalText, struct OrgTag>;
using UserIdState = platform::Locked<OptionalText, struct UserIdTag>;
using TokenState = platform::Locked<OptionalText, struct TokenTag>;
using LastRefactorState = platform::Locked<std::optional<LastRefactor>, struct LastRefactorTag>;
using ApiUrlState = platform::Locked<std::string, struct ApiUrlTag>;
// The front application's name: registered and always empty, since no capture here reads it.
using FrontmostAppState = platform::Locked<OptionalText, struct FrontmostAppTag>;
using ForegroundHwndState = platform::Locked<platform::WindowHandle, struct ForegroundHwndTag>;

// The shared client itself; it needs no lock of ours.
struct HttpClientState {
  platform::HttpClient client;
};

// The service base address for development: the stand-in service on this machine.
inline constexpr const char* development_api_url = "http://localhost:3000";

}  // namespace wendra
