#include "bench/process_tree_memory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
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

// The resident page frames of one process, added to `frames`; false when the frame numbers are
// hidden (they read as 0 without CAP_SYS_ADMIN). Only mappings with resident pages are read: the
// address space of a web process reserves tens of GiB it never touches. The page map is read
// through a small fixed buffer: a buffer the size of such a mapping would itself become resident
// pages of the process being measured, when that is the measuring process.
bool add_resident_frames(int pid, std::vector<std::uint64_t>& frames) {
  std::string base = "/proc/" + std::to_string(pid);
  int pagemap = open((base + "/pagemap").c_str(), O_RDONLY);
  if (pagemap < 0) return false;
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  std::ifstream smaps(base + "/smaps");
  std::string line;
  std::uint64_t start = 0, end = 0;
  bool visible = true, any_present = false;
  std::uint64_t entries[4096];
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
        line.find(':') > line.find(' ')) {
      start = std::stoull(line, nullptr, 16);
      end = std::stoull(line.substr(line.find('-') + 1), nullptr, 16);
      continue;
    }
    if (line.rfind("Rss:", 0) != 0 || std::strtol(line.c_str() + 4, nullptr, 10) == 0) continue;
    for (std::uint64_t at = start / page; at < end / page; at += std::size(entries)) {
      std::uint64_t count = std::min<std::uint64_t>(std::size(entries), end / page - at);
      ssize_t wanted = static_cast<ssize_t>(count * sizeof(std::uint64_t));
      if (pread(pagemap, entries, wanted, static_cast<off_t>(at * sizeof(std::uint64_t))) != wanted) break;
      for (std::uint64_t k = 0; k < count; ++k) {
        if (!(entries[k] >> 63 & 1)) continue;  // not present (swapped out or never touched)
        std::uint64_t frame = entries[k] & ((std::uint64_t(1) << 55) - 1);
        if (frame == 0) {
          visible = false;
          continue;
        }
        any_present = true;
        frames.push_back(frame);
      }
    }
  }
  close(pagemap);
  return visible || any_present;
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
  std::vector<std::uint64_t> frames;
  frames.reserve(1 << 17);
  bool frames_visible = true;
  for (int pid : pids) {
    std::string base = "/proc/" + std::to_string(pid);
    long rss = fields_kib(base + "/status")["VmRSS"];
    if (rss == 0) continue;  // ended, or a kernel thread
    auto rollup = fields_kib(base + "/smaps_rollup");
    total.rss_kib += rss;
    total.pss_kib += rollup["Pss"];
    total.anon_pss_kib += rollup["Pss_Anon"] + rollup["Pss_Shmem"];
    ++total.processes;
    frames_visible = add_resident_frames(pid, frames) && frames_visible;
  }
  std::sort(frames.begin(), frames.end());
  auto distinct = static_cast<std::size_t>(std::unique(frames.begin(), frames.end()) - frames.begin());
  if (frames_visible) total.unique_kib = static_cast<long>(distinct * (sysconf(_SC_PAGESIZE) / 1024));
  return total;
}

TreeActivity tree_activity(const std::vector<int>& pids) {
  TreeActivity total;
  const double tick_ms = 1000.0 / sysconf(_SC_CLK_TCK);
  for (int pid : pids) {
    std::string base = "/proc/" + std::to_string(pid);
    std::string stat = read_text(base + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the command: state (field 3) ... utime (14), stime (15).
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int at = 3; at <= 15 && rest >> field; ++at) {
      if (at == 14) utime = std::atol(field.c_str());
      if (at == 15) stime = std::atol(field.c_str());
    }
    total.cpu_ms += (utime + stime) * tick_ms;
    // Each thread keeps its own switch counts; the process's status shows the first thread's.
    if (DIR* tasks = opendir((base + "/task").c_str())) {
      while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        auto fields = fields_kib(base + "/task/" + entry->d_name + "/status");
        total.thread_switches[std::atoi(entry->d_name)] = fields["voluntary_ctxt_switches"] +
                                                          fields["nonvoluntary_ctxt_switches"];
      }
      closedir(tasks);
    }
  }
  return total;
}

long switches_between(const TreeActivity& before, const TreeActivity& after) {
  long total = 0;
  for (const auto& [thread, count] : after.thread_switches) {
    auto earlier = before.thread_switches.find(thread);
    total += count - (earlier == before.thread_switches.end() ? 0 : earlier->second);
  }
  return total;
}

}  // namespace wendra::bench
