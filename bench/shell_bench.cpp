// shell_bench: starts each variant in a fresh process several times and reports medians of
//   - start-up: from starting the process to the main page's load event;
//   - memory of the process tree (the program and every process below it: its web and network
//     processes) once all three windows have loaded and a settling time has passed, as PSS (a
//     page shared by several processes counted once in all, divided among them) and RSS (counted
//     once per process that maps it), and the anonymous and shared-memory part of PSS ("anon"),
//     which other programs on the machine do not lower (see process_tree_memory.hpp).
// The rows are a bare WebKitGTK window, the shell's choices, and the same page in three Chromium
// app windows side by side. Needs a display (real windows, not headless): run it as
//   tests/gtk/with_display.sh build/bench/shell_bench [rounds] [--only=TEXT] [--settle-ms=N]
// --only keeps the rows whose name contains TEXT; the default is 5 rounds and 10000 ms.
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/embedded_assets.hpp"
#include "bench/chromium_windows.hpp"
#include "bench/loopback_page_server.hpp"
#include "bench/process_tree_memory.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/shell.hpp"

namespace {

using namespace wendra;
using Clock = std::chrono::steady_clock;

struct Variant {
  const char* name;
  bool related_views;
  bool hardware_acceleration;
};
const Variant variants[] = {
    {"shell: shared web process, no acceleration (product)", true, false},
    {"shell: shared web process, default acceleration", true, true},
    {"shell: a web process per view, no acceleration", false, false},
    {"shell: a web process per view, default acceleration", false, true},
};
constexpr const char* bare_name = "bare WebKitGTK window, one view";
constexpr const char* chromium_name = "Chromium: three app windows, one browser";

struct Sample {
  double load_ms = 0;
  bench::TreeMemory memory;
};

// The child's start as the parent took it, so that every row counts process start-up alike.
Clock::time_point started;
int settle_ms = 10000;

double elapsed_ms() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

// Reports once the processes have settled, then ends the process.
void report_and_exit(double load_ms) {
  g_timeout_add(
      settle_ms,
      [](gpointer data) -> gboolean {
        double ms = *static_cast<double*>(data);
        auto memory = bench::tree_memory(bench::process_tree(getpid()));
        std::printf("load_ms=%.1f rss_kib=%ld pss_kib=%ld anon_pss_kib=%ld processes=%d\n", ms, memory.rss_kib,
                    memory.pss_kib, memory.anon_pss_kib, memory.processes);
        std::fflush(stdout);
        std::_Exit(0);
      },
      new double(load_ms));
}

std::vector<platform::WindowConfig> created_windows(const platform::AppContext& context) {
  std::vector<platform::WindowConfig> windows;
  for (const auto& window : context.windows) {
    if (window.create) windows.push_back(window);
  }
  return windows;
}

int run_shell(const Variant& variant, const std::string& data_dir) {
  auto context = std::make_shared<const platform::AppContext>(
      build_app_context(embedded_asset_table(), embedded_script_digests(), {}));
  platform::gtk::ShellOptions options;
  options.single_instance = false;
  options.data_directory = data_dir;
  options.related_views = variant.related_views;
  options.hardware_acceleration = variant.hardware_acceleration;
  std::set<std::string> waiting;
  for (const auto& window : created_windows(*context)) waiting.insert(window.label);
  options.on_page_loaded = [waiting, main_ms = 0.0](const std::string& label) mutable {
    if (label == "main" && main_ms == 0) main_ms = elapsed_ms();
    if (waiting.erase(label) && waiting.empty()) report_and_exit(main_ms);
  };
  auto backend = platform::gtk::make_gtk_backend(options);
  platform::install_backend(backend);
  auto outcome = backend->build_and_run(platform::make_builder(), context);
  return outcome ? outcome.value() : 1;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  const auto& table = embedded_asset_table();
  auto content = platform::read_asset(table, path);
  auto* owned = new std::string(content.value_or(""));
  GInputStream* stream = g_memory_input_stream_new_from_data(owned->data(), owned->size(), nullptr);
  auto found = table.files.find(path);
  webkit_uri_scheme_request_finish(request, stream, owned->size(),
                                   found == table.files.end() ? "text/plain" : found->second.mime_type);
  g_object_unref(stream);
}

// One plain window with one web view on the same page, WebKit's defaults otherwise.
int run_bare(const std::string& data_dir) {
  gtk_init(nullptr, nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", (data_dir + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_register_uri_scheme(context, "wendra-app", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "wendra-app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "wendra-app");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 760);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) report_and_exit(elapsed_ms());
                   }),
                   nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "wendra-app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

Sample run_child(const std::string& self, const std::string& variant) {
  std::string dir = std::filesystem::temp_directory_path() / ("shell-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  long long start = Clock::now().time_since_epoch().count();
  std::string command = "timeout 90 '" + self + "' --child " + variant + " '" + dir + "' " + std::to_string(start) +
                        " " + std::to_string(settle_ms);
  Sample sample;
  if (FILE* child = popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, child)) {
      std::sscanf(line, "load_ms=%lf rss_kib=%ld pss_kib=%ld anon_pss_kib=%ld processes=%d", &sample.load_ms,
                  &sample.memory.rss_kib, &sample.memory.pss_kib, &sample.memory.anon_pss_kib,
                  &sample.memory.processes);
    }
    pclose(child);
  }
  std::filesystem::remove_all(dir);
  return sample;
}

Sample run_chromium() {
  static const platform::AppContext context = build_app_context(embedded_asset_table(), {}, {});
  auto page = bench::serve_page(embedded_asset_table());
  std::vector<bench::BrowserWindow> windows;
  for (const auto& window : created_windows(context)) {
    windows.push_back({window.label, int(window.width), int(window.height)});
  }
  auto sample = bench::run_chromium_windows(page, windows, std::chrono::milliseconds(settle_ms));
  if (!sample.complete) return {};
  return {sample.load_ms, sample.memory};
}

template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Row {
  Sample median;
  long pss_low_kib = 0;
  long pss_high_kib = 0;
  int failed = 0;
};

Row measure(int rounds, const std::function<Sample()>& run) {
  std::vector<double> loads;
  std::vector<long> pss, anon, rss;
  std::vector<int> processes;
  Row row;
  for (int round = 0; round < rounds; ++round) {
    Sample sample = run();
    if (sample.memory.pss_kib == 0) {
      ++row.failed;
      continue;
    }
    loads.push_back(sample.load_ms);
    pss.push_back(sample.memory.pss_kib);
    anon.push_back(sample.memory.anon_pss_kib);
    rss.push_back(sample.memory.rss_kib);
    processes.push_back(sample.memory.processes);
  }
  if (pss.empty()) return row;
  row.median = {median(loads), {median(rss), median(pss), median(anon), median(processes)}};
  row.pss_low_kib = *std::min_element(pss.begin(), pss.end());
  row.pss_high_kib = *std::max_element(pss.begin(), pss.end());
  return row;
}

void print_row(const char* name, const Row& row, const Row* base) {
  const auto& sample = row.median;
  double mib = 1024.0;
  std::string range = std::to_string(std::lround(row.pss_low_kib / mib)) + "-" +
                      std::to_string(std::lround(row.pss_high_kib / mib));
  std::printf("%-54s %8.0f %8.0f %9s %8.0f %8.0f %6d", name, sample.load_ms, sample.memory.pss_kib / mib, range.c_str(),
              sample.memory.anon_pss_kib / mib, sample.memory.rss_kib / mib, sample.memory.processes);
  if (base && base->median.load_ms > 0 && base->median.memory.pss_kib > 0) {
    std::printf(" %7.2f %7.2f", sample.load_ms / base->median.load_ms,
                double(sample.memory.pss_kib) / base->median.memory.pss_kib);
  }
  if (row.failed) std::printf("  (%d runs failed)", row.failed);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--child") == 0) {
    started = Clock::time_point(Clock::duration(std::atoll(argv[4])));
    settle_ms = std::atoi(argv[5]);
    std::string which = argv[2];
    if (which == "bare") return run_bare(argv[3]);
    return run_shell(variants[std::atoi(which.c_str())], argv[3]);
  }
  int rounds = 5;
  std::string only;
  for (int at = 1; at < argc; ++at) {
    std::string argument = argv[at];
    if (argument.rfind("--only=", 0) == 0) {
      only = argument.substr(7);
    } else if (argument.rfind("--settle-ms=", 0) == 0) {
      settle_ms = std::max(0, std::atoi(argument.c_str() + 12));
    } else {
      rounds = std::max(1, std::atoi(argument.c_str()));
    }
  }
  auto wanted = [&](const std::string& name) { return only.empty() || name.find(only) != std::string::npos; };
  std::string self = std::filesystem::read_symlink("/proc/self/exe");

  std::printf("median of %d runs; memory %d ms after the last window's load\n", rounds, settle_ms);
  std::printf("%-54s %8s %8s %9s %8s %8s %6s %7s %7s\n", "variant", "load ms", "PSS MiB", "PSS range", "anon MiB",
              "RSS MiB", "procs", "load x", "PSS x");
  Row bare;
  bool have_bare = wanted(bare_name);
  if (have_bare) {
    bare = measure(rounds, [&] { return run_child(self, "bare"); });
    print_row(bare_name, bare, &bare);
  }
  for (std::size_t index = 0; index < std::size(variants); ++index) {
    if (!wanted(variants[index].name)) continue;
    Row row = measure(rounds, [&] { return run_child(self, std::to_string(index)); });
    print_row(variants[index].name, row, have_bare ? &bare : nullptr);
  }
  if (wanted(chromium_name)) {
    Row row = measure(rounds, run_chromium);
    print_row(chromium_name, row, have_bare ? &bare : nullptr);
  }
  return 0;
}
