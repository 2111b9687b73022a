// Shared by the benchmark programs: the example stream both sides learn from.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// One learning example as the window encodes it: agent and target positions divided by the
// playfield size, and 1 or 0 per axis toward the target.
struct Example {
  double input[4];
  double target[2];
};

// A fixed, pre-generated stream of random examples, identical for every side of a comparison.
inline const std::vector<Example>& ExampleStream() {
  static const std::vector<Example> stream = [] {
    std::vector<Example> examples(4096);
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> position(0, 608);
    for (Example& e : examples) {
      const int ax = position(rng), ay = position(rng), tx = position(rng), ty = position(rng);
      e.input[0] = ax / 609.0;
      e.input[1] = ay / 609.0;
      e.input[2] = tx / 609.0;
      e.input[3] = ty / 609.0;
      e.target[0] = tx >= ax ? 1.0 : 0.0;
      e.target[1] = ty >= ay ? 1.0 : 0.0;
    }
    return examples;
  }();
  return stream;
}
