// shell_bench: starts each variant in a fresh process several times, the variants taking turns
// round by round, and reports medians of
//   - start-up: from starting the process to the main page's load event;
//   - memory of the process tree (the program and every process below it: its web and network
//     processes) once all three windows have loaded and a settling time has passed, as PSS (a
//     page shared by several processes counted once in all, divided among them), "unique" (each
//     physical page of the tree counted once: unlike PSS, it does not move with what else runs on
//     the machine) and RSS (counted once per process that maps it), and the anonymous and
//     shared-memory part of PSS ("anon") (see process_tree_memory.hpp);
//   - idle: the product and the bare window started side by side, left alone after loading, and
//     their processor time and context switches counted over the idle time.
// The rows are a bare WebKitGTK window, the shell's choices, and the same page in three Chromium
// app windows side by side; start-up is compared with the bare window, memory with Chromium.
// Needs a display (real windows, not headless): run it as
//   tests/gtk/with_display.sh build/bench/shell_bench [rounds] [--only=TEXT] [--all-variants]
//                                                     [--settle-ms=N] [--idle-s=N] [--idle-rounds=N]
// --only keeps the rows whose name contains TEXT; --all-variants adds the shell's other choices.
// The defaults are 5 rounds, 10000 ms, and 3 idle rounds of 120 s (--idle-s=0 leaves them out).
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

#include "app/configuration.hpp"
#include "app/embedded_assets.hpp"
#include "bench/chromium_windows.hpp"
#include "bench/loopback_page_server.hpp"
#include "bench/process_tree_memory.hpp"
#include "platform/gtk/backend.hpp"
#include "platform/shell.hpp"

namespace {

using namespace wendra;
using Clock = std::chrono::steady_clock;

struct Variant {
  const char* name;
  bool related_views;
  bool hardware_acceleration;
  bool gdk_gl_disabled = false;  // GTK's own GL set-up left out (GDK_GL=disable)
};
const Variant variants[] = {
    {"shell: shared web process, no acceleration (product)", true, false},
    {"shell: shared web process, default acceleration", true, true},
    {"shell: a web process per view, no acceleration", false, false},
    {"shell: a web process per view, default acceleration", false, true},
    {"shell: product with GDK_GL=disable", true, false, true},
};
constexpr const char* bare_name = "bare WebKitGTK window, one view";
constexpr const char* chromium_name = "Chromium: three app windows, one browser";

struct Sample {
  double load_ms = 0;
  bench::TreeMemory memory;
  bench::TreeActivity idle;  // over the idle time, when one was asked for (its processor time)
  long idle_switches = 0;
};

// The child's start as the parent took it, so that every row counts process start-up alike.
Clock::time_point started;
int settle_ms = 10000;
int idle_ms = 0;  // in a child: how long to count its activity after settling

double elapsed_ms() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

struct Report {
  double load_ms = 0;
  bench::TreeMemory memory;
  bench::TreeActivity before_idle;
};

// Reports once the processes have settled (and, when asked, after the idle time), then ends the
// process.
void report_and_exit(double load_ms) {
  g_timeout_add(
      settle_ms,
      [](gpointer data) -> gboolean {
        auto* report = static_cast<Report*>(data);
        auto tree = bench::process_tree(getpid());
        report->memory = bench::tree_memory(tree);
        report->before_idle = bench::tree_activity(tree);
        g_timeout_add(
            idle_ms,
            [](gpointer data) -> gboolean {
              auto* report = static_cast<Report*>(data);
              auto after = bench::tree_activity(bench::process_tree(getpid()));
              const auto& memory = report->memory;
              std::printf(
                  "load_ms=%.1f rss_kib=%ld pss_kib=%ld anon_pss_kib=%ld unique_kib=%ld processes=%d "
                  "idle_cpu_ms=%.1f idle_switches=%ld\n",
                  report->load_ms, memory.rss_kib, memory.pss_kib, memory.anon_pss_kib, memory.unique_kib,
                  memory.processes, after.cpu_ms - report->before_idle.cpu_ms,
                  bench::switches_between(report->before_idle, after));
              std::fflush(stdout);
              std::_Exit(0);
            },
            report);
        return G_SOURCE_REMOVE;
      },
      new Report{load_ms, {}, {}});
}

std::vector<platform::WindowConfig> created_windows(const platform::AppContext& context) {
  std::vector<platform::WindowConfig> windows;
  for (const auto& window : context.windows) {
    if (window.create) windows.push_back(window);
  }
  return windows;
}

int run_shell(const Variant& variant, const std::string& data_dir) {
  if (variant.gdk_gl_disabled) g_setenv("GDK_GL", "disable", TRUE);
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

// A child run: started at once, its report read by `finish_child`.
struct ChildRun {
  FILE* output = nullptr;
  std::string dir;
};

ChildRun start_child(const std::string& self, const std::string& variant, int idle) {
  static int count = 0;
  ChildRun run;
  run.dir = std::filesystem::temp_directory_path() /
            ("shell-bench-" + std::to_string(getpid()) + "-" + std::to_string(++count));
  std::filesystem::remove_all(run.dir);
  long long start = Clock::now().time_since_epoch().count();
  std::string command = "timeout " + std::to_string(90 + idle / 1000) + " '" + self + "' --child " + variant + " '" +
                        run.dir + "' " + std::to_string(start) + " " + std::to_string(settle_ms) + " " +
                        std::to_string(idle);
  run.output = popen(command.c_str(), "r");
  return run;
}

Sample finish_child(ChildRun& run) {
  Sample sample;
  if (run.output) {
    char line[512];
    while (std::fgets(line, sizeof line, run.output)) {
      std::sscanf(line,
                  "load_ms=%lf rss_kib=%ld pss_kib=%ld anon_pss_kib=%ld unique_kib=%ld processes=%d "
                  "idle_cpu_ms=%lf idle_switches=%ld",
                  &sample.load_ms, &sample.memory.rss_kib, &sample.memory.pss_kib, &sample.memory.anon_pss_kib,
                  &sample.memory.unique_kib, &sample.memory.processes, &sample.idle.cpu_ms, &sample.idle_switches);
    }
    pclose(run.output);
  }
  std::filesystem::remove_all(run.dir);
  return sample;
}

Sample run_child(const std::string& self, const std::string& variant) {
  ChildRun run = start_child(self, variant, 0);
  return finish_child(run);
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
  if (values.empty()) return T{};
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Row {
  std::string name;
  std::function<Sample()> run;
  std::vector<Sample> samples;
  int failed = 0;
};

struct Medians {
  double load_ms = 0;
  long pss_kib = 0, pss_low_kib = 0, pss_high_kib = 0, anon_kib = 0, unique_kib = 0, rss_kib = 0;
  int processes = 0;
};

Medians medians_of(const Row& row) {
  Medians m;
  if (row.samples.empty()) return m;
  std::vector<double> loads;
  std::vector<long> pss, anon, unique, rss;
  std::vector<int> processes;
  for (const auto& sample : row.samples) {
    loads.push_back(sample.load_ms);
    pss.push_back(sample.memory.pss_kib);
    anon.push_back(sample.memory.anon_pss_kib);
    unique.push_back(sample.memory.unique_kib);
    rss.push_back(sample.memory.rss_kib);
    processes.push_back(sample.memory.processes);
  }
  m.load_ms = median(loads);
  m.pss_kib = median(pss);
  m.pss_low_kib = *std::min_element(pss.begin(), pss.end());
  m.pss_high_kib = *std::max_element(pss.begin(), pss.end());
  m.anon_kib = median(anon);
  m.unique_kib = median(unique);
  m.rss_kib = median(rss);
  m.processes = median(processes);
  return m;
}

std::string ratio(double value, double base) {
  if (base <= 0 || value <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value / base);
  return text;
}

void print_row(const Row& row, const Medians* bare, const Medians* chromium) {
  Medians m = medians_of(row);
  double mib = 1024.0;
  std::string range = std::to_string(std::lround(m.pss_low_kib / mib)) + "-" +
                      std::to_string(std::lround(m.pss_high_kib / mib));
  std::printf("%-54s %8.0f %7s %8.0f %9s %8.0f %10.0f %8.0f %6d %7s %9s", row.name.c_str(), m.load_ms,
              bare ? ratio(m.load_ms, bare->load_ms).c_str() : "-", m.pss_kib / mib, range.c_str(), m.anon_kib / mib,
              m.unique_kib / mib, m.rss_kib / mib, m.processes,
              chromium ? ratio(double(m.pss_kib), double(chromium->pss_kib)).c_str() : "-",
              chromium ? ratio(double(m.unique_kib), double(chromium->unique_kib)).c_str() : "-");
  if (row.failed) std::printf("  (%d runs failed)", row.failed);
  std::printf("\n");
  std::fflush(stdout);
}

// The product and the bare window side by side, each left alone after loading for `idle` ms.
void measure_idle(const std::string& self, int rounds, int idle) {
  std::vector<double> product_cpu, bare_cpu;
  std::vector<long> product_switches, bare_switches;
  int failed = 0;
  for (int round = 0; round < rounds; ++round) {
    ChildRun product = start_child(self, "0", idle);
    ChildRun bare = start_child(self, "bare", idle);
    Sample product_sample = finish_child(product), bare_sample = finish_child(bare);
    if (product_sample.memory.pss_kib == 0 || bare_sample.memory.pss_kib == 0) {
      ++failed;
      continue;
    }
    product_cpu.push_back(product_sample.idle.cpu_ms);
    bare_cpu.push_back(bare_sample.idle.cpu_ms);
    product_switches.push_back(product_sample.idle_switches);
    bare_switches.push_back(bare_sample.idle_switches);
  }
  double seconds = idle / 1000.0;
  std::printf("\nidle for %.0f s after loading, the two started side by side (median of %zu rounds%s)\n", seconds,
              product_cpu.size(), failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
  std::printf("%-54s %12s %10s %14s %12s\n", "variant", "CPU ms", "CPU %", "switches", "switches/s");
  auto line = [&](const char* name, const std::vector<double>& cpu, const std::vector<long>& switches) {
    double ms = median(cpu);
    long count = median(switches);
    std::printf("%-54s %12.0f %10.3f %14ld %12.1f\n", name, ms, ms / idle * 100.0, count, count / seconds);
  };
  line(bare_name, bare_cpu, bare_switches);
  line(variants[0].name, product_cpu, product_switches);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "--child") == 0) {
    started = Clock::time_point(Clock::duration(std::atoll(argv[4])));
    settle_ms = std::atoi(argv[5]);
    idle_ms = std::atoi(argv[6]);
    std::string which = argv[2];
    if (which == "bare") return run_bare(argv[3]);
    return run_shell(variants[std::atoi(which.c_str())], argv[3]);
  }
  int rounds = 5, idle_s = 120, idle_rounds = 3;
  bool all_variants = false;
  std::string only;
  for (int at = 1; at < argc; ++at) {
    std::string argument = argv[at];
    if (argument.rfind("--only=", 0) == 0) {
      only = argument.substr(7);
    } else if (argument.rfind("--settle-ms=", 0) == 0) {
      settle_ms = std::max(0, std::atoi(argument.c_str() + 12));
    } else if (argument.rfind("--idle-s=", 0) == 0) {
      idle_s = std::max(0, std::atoi(argument.c_str() + 9));
    } else if (argument.rfind("--idle-rounds=", 0) == 0) {
      idle_rounds = std::max(1, std::atoi(argument.c_str() + 14));
    } else if (argument == "--all-variants") {
      all_variants = true;
    } else {
      rounds = std::max(1, std::atoi(argument.c_str()));
    }
  }
  auto wanted = [&](const std::string& name) { return only.empty() || name.find(only) != std::string::npos; };
  std::string self = std::filesystem::read_symlink("/proc/self/exe");

  std::vector<Row> rows;
  if (wanted(bare_name)) rows.push_back({bare_name, [&] { return run_child(self, "bare"); }, {}, 0});
  for (std::size_t index = 0; index < std::size(variants); ++index) {
    if ((index > 0 && !all_variants) || !wanted(variants[index].name)) continue;
    rows.push_back({variants[index].name, [&self, index] { return run_child(self, std::to_string(index)); }, {}, 0});
  }
  if (wanted(chromium_name)) rows.push_back({chromium_name, run_chromium, {}, 0});

  // Round by round, every row once, so that a change in the machine's load reaches all rows alike.
  for (int round = 0; round < rounds; ++round) {
    for (auto& row : rows) {
      Sample sample = row.run();
      if (sample.memory.pss_kib == 0) {
        ++row.failed;
      } else {
        row.samples.push_back(sample);
      }
    }
  }

  const Medians* bare = nullptr;
  const Medians* chromium = nullptr;
  Medians bare_medians, chromium_medians;
  for (const auto& row : rows) {
    if (row.name == bare_name) bare = &(bare_medians = medians_of(row));
    if (row.name == chromium_name) chromium = &(chromium_medians = medians_of(row));
  }
  std::printf(
      "median of %d runs; memory %d ms after the last window's load; load x: against the bare window; "
      "PSS x, unique x: against Chromium\n",
      rounds, settle_ms);
  std::printf("%-54s %8s %7s %8s %9s %8s %10s %8s %6s %7s %9s\n", "variant", "load ms", "load x", "PSS MiB",
              "PSS range", "anon MiB", "unique MiB", "RSS MiB", "procs", "PSS x", "unique x");
  for (const auto& row : rows) print_row(row, bare, chromium);
  if (idle_s > 0) measure_idle(self, idle_rounds, idle_s * 1000);
  return 0;
}
