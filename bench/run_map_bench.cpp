// The map of many runs on W threads against one: examples learned per second by a map whose runs
// (two per thread, each 4-5-2 learning EXAMPLES examples, scored at its start and its end as the
// map scores) go on RunMapOnThreads, as the window's pool makes them. Rounds take the thread
// counts in turn so that the machine's load falls on all alike; prints per count the median
// examples per second, its ratio to one thread's, that ratio against the count, and the load
// average before and after.
//   tavo_map_bench [ROUNDS [EXAMPLES [W...]]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run/run_map.h"

namespace {

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double ExamplesPerSecond(int workers, std::int64_t examples) {
  RunMapSetup setup;
  setup.Rates = {0.1};
  setup.Momenta = {0.5};
  setup.Seeds.clear();
  for (int s = 1; s <= 2 * workers; ++s) setup.Seeds.push_back(static_cast<std::uint64_t>(s));
  setup.Examples = examples;
  setup.ScoreEvery = examples;
  RunMap map(setup);
  std::atomic<bool> stop = false;
  const auto start = std::chrono::steady_clock::now();
  RunMapOnThreads(map, workers, stop);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(examples) * static_cast<double>(map.RunCount()) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::int64_t examples = argc > 2 ? std::atoll(argv[2]) : 1000000;
  std::vector<int> counts;
  for (int i = 3; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (counts.empty()) {
    for (int w = 1; w < cores; w *= 2) counts.push_back(w);
    counts.push_back(cores);
  }
  if (counts.front() != 1) counts.insert(counts.begin(), 1);
  std::printf("load average before: %s; %d processors\n", Load().c_str(), cores);
  std::vector<std::vector<double>> rates(counts.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
      rates[i].push_back(ExamplesPerSecond(counts[i], examples));
    }
  }
  const double one = Median(rates[0]);
  std::printf("%8s  %14s  %8s  %12s\n", "threads", "examples/s", "ratio", "ratio/threads");
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const double median = Median(rates[i]);
    std::printf("%8d  %14.0f  %8.2f  %12.2f\n", counts[i], median, median / one,
                median / one / counts[i]);
  }
  std::printf("load average after: %s\n", Load().c_str());
  return 0;
}
