// shell_bench: starts each variant in a fresh process several times and reports the median
// time from process start to the main page's load event and the resident memory (VmRSS, all
// processes of the tree: the program and its web processes), as ratios to a bare WebKitGTK
// window loading the same page.
#include <dirent.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/embedded_assets.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/shell.hpp"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point started;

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

long rss_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  int parent = -1;
  rest >> state >> parent;
  return parent;
}

// This process and every process below it.
long tree_rss_kib() {
  std::map<int, int> parents;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      int pid = std::atoi(entry->d_name);
      if (pid > 0) parents[pid] = parent_of(pid);
    }
    closedir(proc);
  }
  std::vector<int> tree = {getpid()};
  for (std::size_t at = 0; at < tree.size(); ++at) {
    for (const auto& [pid, parent] : parents) {
      if (parent == tree[at]) tree.push_back(pid);
    }
  }
  long total = 0;
  for (int pid : tree) total += rss_kib(pid);
  return total;
}

// Reports once the page has loaded and the processes have settled, then ends the process.
void report_and_exit(double load_ms) {
  g_timeout_add(2000, [](gpointer data) -> gboolean {
    double ms = *static_cast<double*>(data);
    std::printf("load_ms=%.1f rss_kib=%ld\n", ms, tree_rss_kib());
    std::fflush(stdout);
    std::_Exit(0);
  }, new double(load_ms));
}

double elapsed_ms() { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

int run_shell(const Variant& variant, const std::string& data_dir) {
  using namespace wendra;
  platform::gtk::ShellOptions options;
  options.single_instance = false;
  options.data_directory = data_dir;
  options.related_views = variant.related_views;
  options.hardware_acceleration = variant.hardware_acceleration;
  options.on_page_loaded = [](const std::string& label) {
    static bool reported = false;
    if (label == "main" && !reported) {
      reported = true;
      report_and_exit(elapsed_ms());
    }
  };
  auto backend = platform::gtk::make_gtk_backend(options);
  platform::install_backend(backend);
  auto context = std::make_shared<const platform::AppContext>(
      build_app_context(embedded_asset_table(), embedded_script_digests(), {}));
  auto outcome = backend->build_and_run(platform::make_builder(), context);
  return outcome ? outcome.value() : 1;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  const auto& table = wendra::embedded_asset_table();
  auto content = wendra::platform::read_asset(table, path);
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
                   }), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "wendra-app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

struct Sample {
  double load_ms = 0;
  long rss_kib = 0;
};

Sample run_child(const std::string& self, const std::string& variant) {
  std::string dir = std::filesystem::temp_directory_path() / ("shell-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::string command = "timeout 60 '" + self + "' --child " + variant + " '" + dir + "'";
  Sample sample;
  if (FILE* child = popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, child)) std::sscanf(line, "load_ms=%lf rss_kib=%ld", &sample.load_ms, &sample.rss_kib);
    pclose(child);
  }
  std::filesystem::remove_all(dir);
  return sample;
}

template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  started = Clock::now();
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    std::string which = argv[2];
    if (which == "bare") return run_bare(argv[3]);
    return run_shell(variants[std::atoi(which.c_str())], argv[3]);
  }
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  auto measure = [&](const std::string& variant) {
    std::vector<double> loads;
    std::vector<long> rss;
    for (int round = 0; round < rounds; ++round) {
      Sample sample = run_child(self, variant);
      loads.push_back(sample.load_ms);
      rss.push_back(sample.rss_kib);
    }
    return Sample{median(loads), median(rss)};
  };
  Sample bare = measure("bare");
  std::printf("%-56s %10s %10s %8s %8s\n", "variant (median of runs)", "load ms", "RSS MiB", "load x", "RSS x");
  std::printf("%-56s %10.0f %10.0f %8.2f %8.2f\n", "bare WebKitGTK window, one view", bare.load_ms,
              bare.rss_kib / 1024.0, 1.0, 1.0);
  for (std::size_t index = 0; index < std::size(variants); ++index) {
    Sample sample = measure(std::to_string(index));
    std::printf("%-56s %10.0f %10.0f %8.2f %8.2f\n", variants[index].name, sample.load_ms, sample.rss_kib / 1024.0,
                bare.load_ms > 0 ? sample.load_ms / bare.load_ms : 0, bare.rss_kib > 0 ? double(sample.rss_kib) / bare.rss_kib : 0);
  }
  return 0;
}
