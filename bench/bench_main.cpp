// Runs every benchmark, then prints each comparison with FANN as a ratio of examples per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for a benchmark; otherwise its one run.
    for (const Run& run : runs) {
      const auto it = run.counters.find("examples/s");
      if (it == run.counters.end()) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        rates_[name] = it->second.value;
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
        rates_[name] = it->second.value;
      }
    }
  }

  // Pairs "<group>/ours/<topology>" with FANN's raw rate on the same topology.
  void PrintRatios() const {
    bool header = false;
    for (const auto& [name, rate] : rates_) {
      const auto ours = name.find("/ours/");
      if (ours == std::string::npos) continue;
      const std::string topology = name.substr(ours + 6);
      const auto fann = rates_.find("Learn/fann/" + topology);
      if (fann == rates_.end() || fann->second <= 0) continue;
      if (!header) {
        std::printf("\n%-28s %14s %14s %8s\n", "comparison", "ours ex/s", "fann ex/s", "ratio");
        header = true;
      }
      std::printf("%-28s %14.0f %14.0f %8.2f\n", name.c_str(), rate, fann->second,
                  rate / fann->second);
    }
  }

 private:
  std::map<std::string, double> rates_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
