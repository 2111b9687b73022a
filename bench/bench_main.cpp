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

  // Pairs "<group>/ours/<topology>" with FANN's raw rate on the same topology, beside the
  // ratio the engine aims at where it has one.
  void PrintRatios() const {
    static const std::map<std::string, double> kGoals = {
        {"Learn/ours/4-5-2", 2.8},     {"Learn/ours/4-16-16-2", 3.3},
        {"Learn/ours/4-64-64-2", 4.0}, {"Learn/ours/4-1024-1024-2", 3.0},
        {"Batch/ours/4-5-2", 1.0},
    };
    bool header = false;
    for (const auto& [name, rate] : rates_) {
      const auto ours = name.find("/ours/");
      if (ours == std::string::npos) continue;
      const std::string topology = name.substr(ours + 6);
      const auto fann = rates_.find("Learn/fann/" + topology);
      if (fann == rates_.end() || fann->second <= 0) continue;
      if (!header) {
        std::printf("\n%-28s %14s %14s %8s %6s\n", "comparison", "ours ex/s", "fann ex/s", "ratio",
                    "goal");
        header = true;
      }
      std::printf("%-28s %14.0f %14.0f %8.2f", name.c_str(), rate, fann->second,
                  rate / fann->second);
      const auto goal = kGoals.find(name);
      if (goal != kGoals.end()) std::printf(" %6.1f", goal->second);
      std::printf("\n");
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
