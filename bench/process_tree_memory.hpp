#pragma once
// Memory of a process tree read from /proc: RSS counts a page shared by two processes of the tree
// twice, PSS divides it among the processes that map it, so PSS adds up to what the tree costs.
// PSS divides library pages among every process of the machine that maps them, so it falls while
// other programs on the same libraries run; the anonymous and shared-memory part of PSS (the
// memory the tree itself filled) does not, and is the figure to compare settings by.
#include <map>
#include <string>
#include <vector>

namespace wendra::bench {

struct TreeMemory {
  long rss_kib = 0;
  long pss_kib = 0;
  long anon_pss_kib = 0;  // Pss_Anon + Pss_Shmem
  // Each physical page that some process of the tree has resident, counted once however many of
  // the tree's processes map it, and whoever else on the machine does (from /proc/PID/pagemap, which
  // gives page frame numbers to root only; 0 when they cannot be read).
  long unique_kib = 0;
  int processes = 0;
};

// What the tree's processes spent on the processor and how often their threads were switched out.
struct TreeActivity {
  double cpu_ms = 0;                    // user and system time, threads that have ended included
  std::map<int, long> thread_switches;  // voluntary and involuntary, by thread id, of the threads that run now
};

// `root` and every process below it, and any other process whose command line contains `marker`
// (when not empty): a browser's helpers that were handed to init still belong to it.
std::vector<int> process_tree(int root, const std::string& marker = "");

TreeMemory tree_memory(const std::vector<int>& pids);

TreeActivity tree_activity(const std::vector<int>& pids);

// The context switches between two readings: those of each thread that runs at `after`, less what
// it had at `before` (a thread that ended in between is not counted).
long switches_between(const TreeActivity& before, const TreeActivity& after);

}  // namespace wendra::bench
