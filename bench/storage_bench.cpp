// (f) Saving and loading the network file, to see the cost grow with the number of weights.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/network.h"
#include "storage/network_file.h"

namespace {

// The folder is made on the first call and every later call returns the same one, through the
// static. mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
// When it fails, the files go straight into /tmp.
std::string TempFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tavo-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

void Save(benchmark::State& state, const std::string& topology) {
  TAVO_NETWORK net;
  net.Build(topology);
  const std::string file = TempFolder() + "/save-" + topology + ".ini";
  // Only the first pass can find the path free; later ones save over the file left by the pass
  // before, since it is removed after the loop.
  for (auto _ : state) SaveToIni(net, file, "TavoMove - test environment", "");
  state.counters["weights"] = net.SynapseCount;
  std::remove(file.c_str());
}

void Load(benchmark::State& state, const std::string& topology) {
  TAVO_NETWORK net;
  net.Build(topology);
  const std::string file = TempFolder() + "/load-" + topology + ".ini";
  // Written once, outside the timed loop, so only the loads are measured.
  SaveToIni(net, file, "TavoMove - test environment", "");
  std::string name, type, stored;
  for (auto _ : state) LoadFromIni(net, file, name, type, stored);
  state.counters["weights"] = net.SynapseCount;
  std::remove(file.c_str());
}

// The initialiser runs for its side effect: the benchmarks are registered during static
// initialisation.
[[maybe_unused]] const bool kRegistered = [] {
  for (const char* t : {"4-5-2", "4-100-100-2", "4-300-300-2"}) {
    benchmark::RegisterBenchmark((std::string("File/save/") + t).c_str(), Save, std::string(t))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("File/load/") + t).c_str(), Load, std::string(t))
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
