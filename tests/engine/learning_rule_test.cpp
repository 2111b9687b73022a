// LearnValues with a LearningRule: the default rule is Learn's, bit for bit, and any other rule
// gives on every path exactly the bits of the rule written out plainly.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/network.h"
#include "fields/number_chars.h"
#include "tests/engine/path_support.h"

namespace {

class LearningRuleTest : public ComputePathTest {};

// The steering task's examples for any layer sizes, the same on every call.
class Examples {
 public:
  Examples(int inputs, int outputs)
      : in_(static_cast<std::size_t>(inputs)), target_(static_cast<std::size_t>(outputs)) {}
  void Next() {
    for (double& v : in_) v = position_(rng_) / 609.0;
    const std::size_t n = in_.size();
    for (std::size_t i = 0; i < target_.size(); ++i) {
      target_[i] = n == 0 || in_[i % n] <= in_[(i + 2) % n] ? 1.0 : 0.0;
    }
  }
  const double* In() const { return in_.data(); }
  int InCount() const { return static_cast<int>(in_.size()); }
  const double* Target() const { return target_.data(); }
  int TargetCount() const { return static_cast<int>(target_.size()); }

 private:
  std::vector<double> in_;
  std::vector<double> target_;
  std::mt19937_64 rng_{99};
  std::uniform_int_distribution<int> position_{0, 608};
};

void BuildFixed(TAVO_NETWORK& net, const char* topology) {
  WeightStream weights(20261217);
  net.Build(topology, weights);
}

// Learns `steps` examples on `path` from fixed weights; `rule` null takes the entry point
// without a rule.
std::vector<std::uint64_t> Train(ComputePath path, const char* topology, int steps,
                                 const LearningRule* rule) {
  EXPECT_TRUE(SelectComputePath(path));
  TAVO_NETWORK net;
  BuildFixed(net, topology);
  Examples examples(net.Layers[0].NeuronCount, net.Layers[net.LayerCount - 1].NeuronCount);
  for (int s = 0; s < steps; ++s) {
    examples.Next();
    if (rule == nullptr) {
      net.LearnValues(examples.In(), examples.InCount(), examples.Target(), examples.TargetCount(),
                      1);
    } else {
      net.LearnValues(examples.In(), examples.InCount(), examples.Target(), examples.TargetCount(),
                      1, *rule);
    }
  }
  return NetworkBits(net);
}

// The learning rule as it is stated, on nested vectors: forward sums in index order with the
// bias term last, every Delta from the weights of before the step, then every weight moved.
// Its sigmoid is the engine's public one, whose bits every pass shares.
class PlainNetwork {
 public:
  explicit PlainNetwork(const TAVO_NETWORK& net) : learned_(net.LearnedCount) {
    for (int l = 0; l < net.LayerCount; ++l) {
      layers_.emplace_back();
      for (int j = 0; j < net.Layers[l].NeuronCount; ++j) {
        const TAVO_NEURON& n = net.Layers[l].Neurons[j];
        layers_.back().push_back({{n.Weights.get(), n.Weights.get() + n.InputCount},
                                  {n.DeltaWeights.get(), n.DeltaWeights.get() + n.InputCount},
                                  n.BiasWeight,
                                  n.BiasDeltaWeight,
                                  n.Delta,
                                  n.Net,
                                  n.Output});
      }
    }
  }

  void Learn(const Examples& x, double rate, double momentum) {
    for (std::size_t i = 0; i < layers_[0].size(); ++i) {
      layers_[0][i].net = layers_[0][i].out = static_cast<int>(i) < x.InCount() ? x.In()[i] : 0.0;
    }
    for (std::size_t l = 1; l < layers_.size(); ++l) {
      for (Neuron& n : layers_[l]) {
        double sum = 0.0;
        for (std::size_t k = 0; k < n.w.size(); ++k) sum = n.w[k] * layers_[l - 1][k].out + sum;
        sum = n.b * -1.0 + sum;
        n.net = sum;
        n.out = Sigmoid(sum, 0.0);
      }
    }
    for (std::size_t l = layers_.size() - 1; l >= 1; --l) {
      for (std::size_t j = 0; j < layers_[l].size(); ++j) {
        Neuron& n = layers_[l][j];
        double e = 0.0;
        if (l + 1 == layers_.size()) {
          e = (static_cast<int>(j) < x.TargetCount() ? x.Target()[j] : 0.0) - n.out;
        } else {
          for (const Neuron& m : layers_[l + 1]) {
            e = m.delta * m.w[j] + e;
            e = m.delta * m.b + e;
          }
        }
        n.delta = (1.0 * n.out) * (1.0 - n.out) * e;
      }
    }
    for (std::size_t l = 1; l < layers_.size(); ++l) {
      for (Neuron& n : layers_[l]) {
        for (std::size_t k = 0; k < n.w.size(); ++k) {
          n.dw[k] = rate * n.delta * layers_[l - 1][k].out + n.dw[k] * momentum;
          n.w[k] = n.w[k] + n.dw[k];
        }
        n.db = rate * n.delta * -1.0 + n.db * momentum;
        n.b = n.b + n.db;
      }
    }
    learned_ = learned_ + 1.0;
  }

  // The same numbers in the order of NetworkBits.
  std::vector<std::uint64_t> Bits() const {
    std::vector<std::uint64_t> bits;
    const auto add = [&](double v) { bits.push_back(BitCast<std::uint64_t>(v)); };
    for (const auto& layer : layers_) {
      for (const Neuron& n : layer) {
        for (std::size_t k = 0; k < n.w.size(); ++k) {
          add(n.w[k]);
          add(n.dw[k]);
        }
        for (double v : {n.b, n.db, n.delta, n.net, n.out}) add(v);
      }
    }
    add(learned_);
    return bits;
  }

 private:
  struct Neuron {
    std::vector<double> w, dw;
    double b, db, delta, net, out;
  };
  std::vector<std::vector<Neuron>> layers_;
  double learned_;
};

// The window's default (a kernel of its own), groups of every width, an empty layer, one neuron
// between layers, and layers too large to be walked by columns.
const struct {
  const char* topology;
  int steps;
} kShapes[] = {{"4-5-2", 500},   {"4-29-13-7", 300}, {"3-1-40-3", 300},  {"7-64-9-4", 200},
               {"2-x-6-5", 100}, {"5-33-17", 200},   {"4-300-300-2", 15}};

TEST_F(LearningRuleTest, TheDefaultRuleGivesTheBitsOfLearn) {
  const LearningRule defaults;
  EXPECT_EQ(defaults.Rate, 0.1);
  EXPECT_EQ(defaults.Momentum, 0.5);
  for (const ComputePath path : EveryPath()) {
    SCOPED_TRACE(static_cast<int>(path));
    for (const auto& c : kShapes) {
      SCOPED_TRACE(c.topology);
      EXPECT_TRUE(Train(path, c.topology, c.steps, nullptr) ==
                  Train(path, c.topology, c.steps, &defaults));
    }
  }
}

TEST_F(LearningRuleTest, AnyRuleGivesThePlainRulesBitsOnEveryPath) {
  for (const LearningRule rule :
       {LearningRule{0.37, 0.83}, LearningRule{10.0, 0.0}, LearningRule{0.1, 0.5}}) {
    for (const ComputePath path : EveryPath()) {
      SCOPED_TRACE(static_cast<int>(path));
      for (const auto& c : kShapes) {
        SCOPED_TRACE(c.topology);
        ASSERT_TRUE(SelectComputePath(path));
        TAVO_NETWORK net;
        BuildFixed(net, c.topology);
        PlainNetwork plain(net);
        Examples examples(net.Layers[0].NeuronCount, net.Layers[net.LayerCount - 1].NeuronCount);
        for (int s = 0; s < c.steps; ++s) {
          examples.Next();
          net.LearnValues(examples.In(), examples.InCount(), examples.Target(),
                          examples.TargetCount(), 1, rule);
          plain.Learn(examples, rule.Rate, rule.Momentum);
        }
        EXPECT_TRUE(NetworkBits(net) == plain.Bits()) << rule.Rate << " " << rule.Momentum;
      }
    }
  }
}

TEST_F(LearningRuleTest, ARateOfZeroMovesNoWeightOfAFreshNetwork) {
  const LearningRule still{0.0, 0.83};
  for (const ComputePath path : EveryPath()) {
    SCOPED_TRACE(static_cast<int>(path));
    for (const char* topology : {"4-5-2", "4-16-16-2", "4-300-300-2"}) {
      SCOPED_TRACE(topology);
      ASSERT_TRUE(SelectComputePath(path));
      TAVO_NETWORK net;
      BuildFixed(net, topology);
      const std::vector<std::uint64_t> before = NetworkBits(net);
      Examples examples(4, 2);
      for (int s = 0; s < 20; ++s) {
        examples.Next();
        net.LearnValues(examples.In(), 4, examples.Target(), 2, 1, still);
      }
      EXPECT_EQ(net.LearnedCount, 20.0);
      // Weights, momentum terms and bias weights sit where NetworkBits puts them, before the
      // neuron's Delta, Net and Output, which the passes do change.
      const std::vector<std::uint64_t> after = NetworkBits(net);
      std::size_t at = 0;
      for (int l = 0; l < net.LayerCount; ++l) {
        for (int j = 0; j < net.Layers[l].NeuronCount; ++j) {
          const int fixed = 2 * net.Layers[l].Neurons[j].InputCount + 2;
          for (int i = 0; i < fixed; ++i, ++at) ASSERT_EQ(after[at], before[at]) << l << " " << j;
          at += 3;
        }
      }
    }
  }
}

}  // namespace
