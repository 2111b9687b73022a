// The page worker's learning loop under node, for profiling the module's learning without a
// browser: a batch handed over as the page hands it (RecordedRun::BeginBatch), learned by a
// BatchWorker in slices of 12 ms as the page's worker learns it, and its events taken back.
//   node --cpu-prof build-web/wasm/web/tavomove_learn_loop.js 4-5-2 3000000 [seed]
// Prints the examples learned per second and a hash of the weights learned.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fields/number_chars.h"
#include "run/batch.h"
#include "run/recipe.h"

int main(int argc, char** argv) {
  const std::string topology = argc > 1 ? argv[1] : "4-5-2";
  const std::int64_t count = argc > 2 ? std::atoll(argv[2]) : 3000000;
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  RecordedRun run;
  run.SetScoring(false);
  run.SetTopology(topology);
  run.RepeatRun(seed);
  const double start = emscripten_get_now();
  BatchWorker worker;
  worker.Begin(run.BeginBatch(count));
  std::int64_t learned = 0;
  bool going = true;
  while (going) {
    const double until = emscripten_get_now() + 12.0;
    going = worker.Advance([until] { return emscripten_get_now() >= until; });
    run.AdoptBatch(worker.TakeEvents(), &learned);
  }
  const double seconds = (emscripten_get_now() - start) / 1000.0;
  // The weights' bits, to compare builds: any change of the arithmetic changes this.
  std::uint64_t hash = 14695981039346656037ull;
  for (const double v : NetworkValues(run.Session().Trainer().MainNetwork)) {
    hash = (hash ^ BitCast<std::uint64_t>(v)) * 1099511628211ull;
  }
  std::printf("%s: %lld examples in %.3f s, %.0f examples/s, weights %016llx\n", topology.c_str(),
              static_cast<long long>(learned), seconds, static_cast<double>(learned) / seconds,
              static_cast<unsigned long long>(hash));
  return 0;
}
