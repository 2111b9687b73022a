// Times "Učení" as the window gives it, with the network view closed (nothing scored): learned in
// place by the recorded run, as the window learned before it had a batch thread, and handed to
// the run model's batch thread with the window's quiet time, as it learns now, side by side in
// one run. Each batch takes more than half a second, so that it runs past the quiet time and the
// event loop adopts its end, as a long batch of the window does.
//   build/bench/tavo_batch_bench --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdint>
#include <string>

#include "app/run_model.h"

namespace {

// The window's quiet time: a batch that has not ended by then goes on behind the event loop.
constexpr int kQuietMilliseconds = 400;

enum class Where { InPlace, OnThread };

void LearnBatches(benchmark::State& state, const char* topology, std::int64_t count, Where where) {
  RunModel model;
  model.Recorded().SetTopology(topology);
  model.Recorded().RepeatRun(1);
  model.Recorded().SetStart(false);
  for (auto _ : state) {
    if (where == Where::InPlace) {
      model.Recorded().LearnBatch(count);
    } else {
      model.LearnOnThread([&] { return model.Recorded().BeginBatch(count); }, {},
                          kQuietMilliseconds);
      while (model.Batching()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }
  if (model.Session().Trainer().MainNetwork.LearnedCount !=
      static_cast<double>(count) * static_cast<double>(state.iterations())) {
    state.SkipWithError("the batches did not learn every example");
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK_CAPTURE(LearnBatches, InPlace / 4 - 5 - 2, "4-5-2", 5'000'000, Where::InPlace)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(LearnBatches, OnThread / 4 - 5 - 2, "4-5-2", 5'000'000, Where::OnThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(LearnBatches, InPlace / 4 - 64 - 64 - 2, "4-64-64-2", 400'000, Where::InPlace)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(LearnBatches, OnThread / 4 - 64 - 64 - 2, "4-64-64-2", 400'000, Where::OnThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The box's own 500 examples, which end well within the quiet time: what handing over costs a
// short batch.
BENCHMARK_CAPTURE(LearnBatches, InPlace / 500 / 4 - 5 - 2, "4-5-2", 500, Where::InPlace)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(2000);
BENCHMARK_CAPTURE(LearnBatches, OnThread / 500 / 4 - 5 - 2, "4-5-2", 500, Where::OnThread)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(2000);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
