#include "bench/process_tree_memory.hpp"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace wendra::bench {

namespace {

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

int parent_of(int pid) {
  std::string text = read_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  int parent = -1;
  rest >> state >> parent;
  return parent;
}

// The kibibytes of the "Name:   123 kB" lines of a /proc file, 0 for a name the file lacks.
std::map<std::string, long> fields_kib(const std::string& path) {
  std::map<std::string, long> fields;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    auto colon = line.find(':');
    if (colon != std::string::npos) fields[line.substr(0, colon)] = std::strtol(line.c_str() + colon + 1, nullptr, 10);
  }
  return fields;
}

}  // namespace

std::vector<int> process_tree(int root, const std::string& marker) {
  std::map<int, int> parents;
  std::vector<int> tree = {root};
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      int pid = std::atoi(entry->d_name);
      if (pid <= 0 || pid == root) continue;
      parents[pid] = parent_of(pid);
      if (!marker.empty() && read_text("/proc/" + std::to_string(pid) + "/cmdline").find(marker) != std::string::npos) {
        tree.push_back(pid);
      }
    }
    closedir(proc);
  }
  for (std::size_t at = 0; at < tree.size(); ++at) {
    for (const auto& [pid, parent] : parents) {
      if (parent != tree[at]) continue;
      bool known = false;
      for (int seen : tree) known = known || seen == pid;
      if (!known) tree.push_back(pid);
    }
  }
  return tree;
}

TreeMemory tree_memory(const std::vector<int>& pids) {
  TreeMemory total;
  for (int pid : pids) {
    std::string base = "/proc/" + std::to_string(pid);
    long rss = fields_kib(base + "/status")["VmRSS"];
    if (rss == 0) continue;  // ended, or a kernel thread
    auto rollup = fields_kib(base + "/smaps_rollup");
    total.rss_kib += rss;
    total.pss_kib += rollup["Pss"];
    total.anon_pss_kib += rollup["Pss_Anon"] + rollup["Pss_Shmem"];
    ++total.processes;
  }
  return total;
}

}  // namespace wendra::bench
