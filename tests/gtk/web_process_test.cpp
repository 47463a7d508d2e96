// A web process that ends takes no page with it for good.
#include <gtest/gtest.h>

#include "tests/gtk/shell_harness.hpp"

namespace wendra::shell_test {

TEST(WebProcess, EndedProcessReloadsItsPagesWithOneLine) {
  for (const char* label : {"main", "status", "preview"}) page_eval(label, "window.__beforeCrash = true; return 1;");
  int main_loads = loads_of("main"), status_loads = loads_of("status");
  std::size_t lines_before = printed_lines().size();
  on_main([] { shell().terminate_web_process("status"); });
  ASSERT_TRUE(wait_for_load("status", status_loads));
  EXPECT_EQ(page_eval("status", "return window.__beforeCrash ?? 'reloaded';"), "reloaded");
  EXPECT_EQ(invoke_from("status", "plugin:window|title")["value"], "Wendra Status");
  auto lines = printed_lines();
  ASSERT_GE(lines.size(), lines_before + 1);
  EXPECT_NE(lines[lines_before].find("web process"), std::string::npos) << lines[lines_before];
  // The views share one process, so main was reloaded as well.
  EXPECT_TRUE(wait_for_load("main", main_loads));
}

}  // namespace wendra::shell_test
