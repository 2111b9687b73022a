// A long run through the trainer gives the same bits on every processor and every code path: the
// hashes below were recorded on x86-64, and the test runs again on each forced vector path there
// and under qemu on 64-bit ARM, where only the baseline path exists. A change meant to change the
// bits records the new hashes, which a failure prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <string>

#include "fields/number_chars.h"
#include "run/trainer.h"

namespace {

// FNV-1a over the raw bits of every value added, byte by byte from the lowest.
class BitHash {
 public:
  void Add(std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
  }
  void Add(double value) { Add(BitCast<std::uint64_t>(value)); }
  void Add(std::int32_t value) {
    Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)));
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

void AddScore(BitHash& hash, const SteeringScore& s) {
  for (const double v :
       {s.HitRate, s.MedianTicks, s.MeanMissDistance, s.DirectionAccuracy, s.Mse}) {
    hash.Add(v);
  }
  for (const std::int32_t v : {s.Episodes, s.Hits, s.Examples}) hash.Add(v);
}

void AddNetwork(BitHash& hash, const TAVO_NETWORK& net) {
  ForEachNeuron(net, [&](std::int32_t, const TAVO_NEURON& n) {
    for (std::int32_t k = 0; k < n.InputCount; ++k) {
      hash.Add(n.Weights[k]);
      hash.Add(n.DeltaWeights[k]);
    }
    for (const double v : {n.BiasWeight, n.BiasDeltaWeight, n.Delta, n.Net, n.Output}) hash.Add(v);
  });
  hash.Add(net.LearnedCount);
}

struct RunCase {
  const char* topology;
  std::int32_t examples;  // learned in `batches` equal batches, scored after each
  std::int32_t batches;
  ScoreOptions score;
  std::uint64_t hash;
};

// 4-5-2 is the window's default, which the vector paths run through a kernel of its own; 2-5-2
// takes the two offsets as inputs; 4-16-16-2 has two hidden layers, a whole group of 16 neurons
// wide; the second layer of 4-300-300-2 is too large to be walked by columns and goes row by row.
// The first batch starts afresh, as the window's Start box does.
const RunCase kRuns[] = {
    {"4-5-2", 200000, 4, {}, 0x913B6C3A029C2483ull},
    {"2-5-2", 200000, 4, {}, 0x0744FF50F37A94A2ull},
    {"4-16-16-2", 40000, 4, {50, 600, 500}, 0xD340594F41685951ull},
    {"4-300-300-2", 300, 2, {4, 40, 40}, 0x9B33AF1682279DD2ull},
};

TEST(SameBits, LongRunsGiveTheBitsRecordedOnX8664) {
  SCOPED_TRACE("compute path " + std::to_string(static_cast<int>(ActiveComputePath())));
  for (const RunCase& c : kRuns) {
    SCOPED_TRACE(c.topology);
    MoveTrainer trainer;
    trainer.SetRunSeed(20261216);
    trainer.Build(c.topology);
    BitHash hash;
    AddNetwork(hash, trainer.MainNetwork);
    bool start = true;
    for (std::int32_t b = 0; b < c.batches; ++b) {
      ASSERT_EQ(trainer.LearnBatch(c.examples / c.batches, c.topology, kWindowGeometry, start),
                c.examples / c.batches);
      AddScore(hash, trainer.Evaluate(c.topology, kWindowGeometry, c.score));
    }
    AddNetwork(hash, trainer.MainNetwork);
    EXPECT_EQ(hash.Value(), c.hash)
        << "the hash is 0x" << std::hex << std::uppercase << hash.Value();
  }
}

}  // namespace
