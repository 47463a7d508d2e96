#pragma once
// The cases of the page contract (cases.json beside this file): what a page's bridge receives from
// a shell. Each shell's runner carries out the steps with its own means and checks the same
// expectations.
#include <ostream>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace wendra::page_contract {

struct ContractCase {
  std::string name;
  Json steps;  // array of one-key step objects, see cases.json
};

// The link every case's shell is started with.
std::string start_link();
const std::vector<ContractCase>& contract_cases();
// How a test report names a case.
inline void PrintTo(const ContractCase& contract_case, std::ostream* out) { *out << contract_case.name; }

// The case's name for a parameterised test.
std::string case_name(const ContractCase& contract_case);

// The step's kind: its first key ("listen", "invoke", ...).
std::string step_kind(const Json& step);

}  // namespace wendra::page_contract
