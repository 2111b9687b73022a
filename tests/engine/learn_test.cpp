// The forward pass and learning, checked against figures worked out by hand and against a plain
// reference computation written straight from the learning rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/network.h"

namespace {

// The input block is sized to the listed values, so a list shorter than the input layer hands
// Compute missing inputs on purpose. What out held before the call is kept until Compute changes
// it, which the resizing and empty-network tests depend on.
void Feed(TAVO_NETWORK& net, std::initializer_list<double> values, TAVO_DATA& out) {
  TAVO_DATA in(static_cast<int>(values.size()));
  int i = 0;
  for (double v : values) in.Set(i++, v);
  net.Compute(in, out);
}

// The input layer applies no weights and no sigmoid, so Net and Output equal the input exactly and
// EXPECT_EQ is right here. Two values for three neurons leave the third at 0.
TEST(Compute, PassesASingleLayerThroughAndPadsMissingInputs) {
  TAVO_NETWORK net;
  net.Build("3");
  TAVO_DATA out;
  Feed(net, {0.2, 0.4}, out);
  ASSERT_EQ(out.Count, 3);
  EXPECT_EQ(out.Get(0), 0.2);
  EXPECT_EQ(out.Get(1), 0.4);
  EXPECT_EQ(out.Get(2), 0.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(net.Layers[0].Neurons[i].Net, out.Get(i));
    EXPECT_EQ(net.Layers[0].Neurons[i].Output, out.Get(i));
  }
}

TEST(Compute, MatchesHandWorkedNeurons) {
  TAVO_NETWORK net;
  net.Build("2-1");
  TAVO_NEURON& n = net.Layers[1].Neurons[0];
  n.Weights[0] = 0.5;
  n.Weights[1] = -0.25;
  n.BiasWeight = 0.1;
  TAVO_DATA out;
  Feed(net, {1.0, 0.2}, out);
  // The bias weight is multiplied by a constant input of -1, so it is subtracted: 1.0 * 0.5 + 0.2
  // * -0.25 - 0.1 = 0.35. The sigmoid of 0.35 is the output checked next.
  EXPECT_NEAR(n.Net, 0.35, 1e-15);
  EXPECT_NEAR(n.Output, 0.5866175789, 5e-11);

  n.Weights[0] = n.Weights[1] = n.BiasWeight = 0.0;
  // With all weights at zero the sum is 0 whatever the inputs are, and the sigmoid of 0 is exactly
  // one half.
  Feed(net, {1.0, 0.2}, out);
  EXPECT_EQ(out.Get(0), 0.5);

  // A neuron after an empty layer sees only its bias.
  net.Build("4-x-2");
  net.Layers[2].Neurons[0].BiasWeight = 0.1;
  Feed(net, {1, 1, 1, 1}, out);
  // The four inputs of 1 cannot pass the empty layer, which leaves 0.1 * -1 = -0.1.
  EXPECT_NEAR(net.Layers[2].Neurons[0].Net, -0.1, 1e-15);
  EXPECT_NEAR(out.Get(0), 0.4750208125, 5e-11);
  EXPECT_EQ(out.Count, 2);
}

TEST(Compute, ResizesTheOutputToTheLastLayer) {
  TAVO_DATA out(7);
  TAVO_NETWORK net;
  net.Build("2-3");
  Feed(net, {0.1, 0.2}, out);
  EXPECT_EQ(out.Count, 3);
  // The field x reads as a layer of no neurons. As the last layer it must shrink out from 3 values
  // to none, not leave the old answer standing.
  net.Build("2-x");
  Feed(net, {0.1, 0.2}, out);
  EXPECT_EQ(out.Count, 0);
}

// Without layers there is no last layer to size the output by, so the caller's two values must
// survive. Busy is checked because this early way out must leave it at 0 as well.
TEST(Compute, LeavesTheOutputOfAnEmptyNetworkAlone) {
  TAVO_NETWORK net;
  TAVO_DATA out(2);
  out.Set(0, 3.0);
  Feed(net, {1.0}, out);
  EXPECT_EQ(out.Count, 2);
  EXPECT_EQ(out.Get(0), 3.0);
  EXPECT_EQ(net.Busy, 0);
}

TEST(Sigmoid, SaturatesWithoutFailing) {
  EXPECT_EQ(Sigmoid(0.0, 0.0), 0.5);
  EXPECT_EQ(Sigmoid(-1000.0, 0.0), 0.0);
  EXPECT_EQ(Sigmoid(1000.0, 0.0), 1.0);
  // Equal arguments give the midpoint, as the second is subtracted from the first. The tolerance
  // of 0.0 makes this an exact comparison.
  EXPECT_NEAR(Sigmoid(1.0, 1.0), 0.5, 0.0);

  TAVO_NETWORK net;
  net.Build("1-1");
  net.Layers[1].Neurons[0].Weights[0] = 1.0;
  net.Layers[1].Neurons[0].BiasWeight = 0.0;
  TAVO_DATA out;
  // The same saturation through a whole network: weight 1 and bias weight 0 make the sum equal to
  // the input.
  Feed(net, {-1000.0}, out);
  EXPECT_EQ(out.Get(0), 0.0);
  Feed(net, {1000.0}, out);
  EXPECT_EQ(out.Get(0), 1.0);
  EXPECT_EQ(net.Busy, 0);
}

// The 1-1-1 network of the worked example: weights 0.5 and 0.5, bias weights 0.0 and 0.2.
class WorkedExample : public ::testing::Test {
 protected:
  // The input neuron keeps its randomly drawn weight, which the forward pass does not use. The
  // other four weights are fixed here, so the figures in the tests are repeatable.
  void SetUp() override {
    net.Build("1-1-1");
    hidden().Weights[0] = 0.5;
    hidden().BiasWeight = 0.0;
    output().Weights[0] = 0.5;
    output().BiasWeight = 0.2;
    in.Set(0, 1.0);
    target.Set(0, 1.0);
  }
  // The neuron is looked up on each call because the layers do not exist until SetUp has run
  // Build; a reference member could not be bound when the fixture is constructed.
  TAVO_NEURON& hidden() { return net.Layers[1].Neurons[0]; }
  TAVO_NEURON& output() { return net.Layers[2].Neurons[0]; }

  TAVO_NETWORK net;
  TAVO_DATA in{1};
  TAVO_DATA target{1};
};

// Half a unit in the tenth decimal place, the precision to which the expected figures are written.
constexpr double kTenDigits = 5e-11;

TEST_F(WorkedExample, FirstStep) {
  const double inputWeight = net.Layers[0].Neurons[0].Weights[0];
  net.Learn(in, target, 1);
  // Forward: the hidden sum is 0.5, and the output sum is 0.5 * 0.62246 - 0.2 = 0.11123.
  EXPECT_NEAR(hidden().Output, 0.6224593312, kTenDigits);
  EXPECT_NEAR(output().Output, 0.5277787823, kTenDigits);
  // Delta is out * (1 - out) * error, here 0.52778 * 0.47222 * 0.47222. The weight change is 0.1 *
  // 0.11769 * 0.62246, and the bias change is the same product with -1 as its input.
  EXPECT_NEAR(output().Delta, 0.1176909099, kTenDigits);
  EXPECT_NEAR(output().DeltaWeights[0], 0.0073257805, kTenDigits);
  EXPECT_NEAR(output().BiasDeltaWeight, -0.0117690910, kTenDigits);
  // The error passed back multiplies the output's Delta by its weight plus its bias weight, 0.5 +
  // 0.2, both from before the step. So Delta is 0.62246 * 0.37754 * 0.11769 * 0.7.
  EXPECT_NEAR(hidden().Delta, 0.0193604605, kTenDigits);
  EXPECT_NEAR(hidden().DeltaWeights[0], 0.0019360460, kTenDigits);
  EXPECT_NEAR(hidden().BiasDeltaWeight, -0.0019360460, kTenDigits);
  EXPECT_NEAR(output().Weights[0], 0.5073257805, kTenDigits);
  EXPECT_NEAR(output().BiasWeight, 0.1882309090, kTenDigits);
  EXPECT_NEAR(hidden().Weights[0], 0.5019360460, kTenDigits);
  EXPECT_NEAR(hidden().BiasWeight, -0.0019360460, kTenDigits);
  EXPECT_EQ(net.LearnedCount, 1.0);
  EXPECT_EQ(net.Layers[0].Neurons[0].Weights[0], inputWeight);
}

TEST_F(WorkedExample, SecondStepAddsHalfThePreviousChange) {
  net.Learn(in, target, 1);
  net.Learn(in, target, 1);
  // Half of the first change, 0.00366, plus this step's own 0.00726.
  EXPECT_NEAR(output().DeltaWeights[0], 0.0109271030, kTenDigits);
  EXPECT_NEAR(output().Weights[0], 0.5182528835, kTenDigits);
  EXPECT_NEAR(hidden().Weights[0], 0.5048070626, kTenDigits);
  EXPECT_EQ(net.LearnedCount, 2.0);
}

TEST_F(WorkedExample, AReachedTargetStillMovesByMomentum) {
  net.Learn(in, target, 1);
  const double change = output().DeltaWeights[0];
  const double weight = output().Weights[0];
  // Aim at exactly what the network now answers: the error, and so Delta, is 0.
  TAVO_DATA probe;
  // Delta can be exactly 0 because Compute and the forward pass inside Learn must give the same
  // bits for the same weights.
  net.Compute(in, probe);
  target.Set(0, probe.Get(0));
  net.Learn(in, target, 1);
  EXPECT_EQ(output().Delta, 0.0);
  EXPECT_DOUBLE_EQ(output().DeltaWeights[0], change * 0.5);
  EXPECT_DOUBLE_EQ(output().Weights[0], weight + change * 0.5);
}

TEST_F(WorkedExample, ContinueZeroStartsAfresh) {
  net.Learn(in, target, 1);
  net.Learn(in, target, 1);
  // A last argument of 0 redraws the weights and clears momentum and LearnedCount before the step,
  // so the count ends at 1, not 3.
  net.Learn(in, target, 0);
  EXPECT_EQ(net.LearnedCount, 1.0);
  // Fresh weights are thousandths; after one step from them the momentum term is this step's
  // change alone, which is what the worked weights would never give.
  EXPECT_NE(output().Weights[0], 0.5182528835);
  EXPECT_NEAR(output().DeltaWeights[0], kLearningRate * output().Delta * hidden().Output, 1e-15);
}

// Learning needs at least two layers. With fewer, a last argument of 1 changes nothing, while 0
// still resets LearnedCount but leaves the input layer's weights as they were.
TEST(Learn, SmallNetworksLearnNothing) {
  TAVO_DATA in(1);
  TAVO_DATA target(1);
  TAVO_NETWORK empty;
  empty.LearnedCount = 5.0;
  empty.Learn(in, target, 1);
  EXPECT_EQ(empty.LearnedCount, 5.0);
  empty.Learn(in, target, 0);
  EXPECT_EQ(empty.LearnedCount, 0.0);

  TAVO_NETWORK single;
  single.Build("2");
  single.LearnedCount = 3.0;
  const double w = single.Layers[0].Neurons[1].Weights[0];
  single.Learn(in, target, 0);
  EXPECT_EQ(single.LearnedCount, 0.0);
  EXPECT_EQ(single.Layers[0].Neurons[1].Weights[0], w);
  EXPECT_EQ(single.Layers[0].Neurons[1].Output, 0.0);  // no forward pass either
}

// A plain, ordered transcription of the forward pass and the learning step on nested vectors,
// independent of the engine's data layout; it takes std::exp where the engine has its own
// exponential, so the two are compared within a relative 1e-12.
struct Reference {
  struct Neuron {
    std::vector<double> w, dw;
    double b = 0, db = 0, out = 0, delta = 0;
  };
  std::vector<std::vector<Neuron>> layers;

  // Copies the weights and momentum terms as they stand, so it has to run after Build and before
  // the first Learn for both sides to start equal.
  explicit Reference(const TAVO_NETWORK& net) {
    for (int l = 0; l < net.LayerCount; ++l) {
      std::vector<Neuron> layer;
      for (int j = 0; j < net.Layers[l].NeuronCount; ++j) {
        const TAVO_NEURON& n = net.Layers[l].Neurons[j];
        Neuron r;
        r.w.assign(n.Weights.get(), n.Weights.get() + n.InputCount);
        r.dw.assign(n.DeltaWeights.get(), n.DeltaWeights.get() + n.InputCount);
        r.b = n.BiasWeight;
        r.db = n.BiasDeltaWeight;
        layer.push_back(r);
      }
      layers.push_back(layer);
    }
  }

  // One learning step in three phases: outputs front to back, deltas and changes back to front,
  // then the weights. Missing inputs and targets count as 0.
  void Step(const std::vector<double>& in, const std::vector<double>& target) {
    for (size_t i = 0; i < layers[0].size(); ++i) layers[0][i].out = i < in.size() ? in[i] : 0;
    for (size_t l = 1; l < layers.size(); ++l) {
      for (auto& n : layers[l]) {
        double sum = 0;
        for (size_t k = 0; k < n.w.size(); ++k) sum += n.w[k] * layers[l - 1][k].out;
        sum += n.b * -1.0;
        n.out = 1.0 / (1.0 + std::exp(-sum));
      }
    }
    // The index is unsigned, so the loop has to stop at 1; layer 0 has no delta to work out.
    for (size_t l = layers.size() - 1; l >= 1; --l) {
      for (size_t j = 0; j < layers[l].size(); ++j) {
        Neuron& n = layers[l][j];
        double e = 0;
        if (l == layers.size() - 1) {
          e = (j < target.size() ? target[j] : 0) - n.out;
        } else {
          // Each following neuron adds its bias weight to the weight that leads back here. Its
          // delta is ready because the layers are walked from the last one.
          for (const Neuron& m : layers[l + 1]) e += m.delta * (m.w[j] + m.b);
        }
        n.delta = n.out * (1 - n.out) * e;
        for (size_t k = 0; k < n.w.size(); ++k) {
          n.dw[k] = 0.1 * n.delta * layers[l - 1][k].out + 0.5 * n.dw[k];
        }
        n.db = 0.1 * n.delta * -1.0 + 0.5 * n.db;
      }
    }
    // Weights move after all deltas are known. Moving them inside the loop above would feed
    // changed weights into the errors of earlier layers.
    for (size_t l = 1; l < layers.size(); ++l) {
      for (Neuron& n : layers[l]) {
        for (size_t k = 0; k < n.w.size(); ++k) n.w[k] += n.dw[k];
        n.b += n.db;
      }
    }
  }
};

void ExpectRelativelyNear(double actual, double expected) {
  // The tolerance is absolute up to a size of 1 and relative beyond it, so values near 0 do not
  // demand impossible precision.
  const double scale = std::max(1.0, std::fabs(expected));
  EXPECT_NEAR(actual, expected, 1e-12 * scale);
}

TEST(Learn, AgreesWithAPlainReferenceOnRandomNetworks) {
  const char* topologies[] = {"4-5-2", "2-3-3-2", "4-17-9-3", "4-64-64-2", "3-1", "5-8-1-4"};
  std::mt19937_64 rng(2026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const char* topology : topologies) {
    SCOPED_TRACE(topology);
    TAVO_NETWORK net;
    net.Build(topology);
    Reference ref(net);
    const int inputs = net.Layers[0].NeuronCount;
    const int outputs = net.Layers[net.LayerCount - 1].NeuronCount;
    TAVO_DATA in(inputs);
    TAVO_DATA target(outputs);
    for (int step = 0; step < 300; ++step) {
      std::vector<double> x(static_cast<size_t>(inputs)), t(static_cast<size_t>(outputs));
      // The assignment inside the call gives the engine and the reference the very same double.
      for (int i = 0; i < inputs; ++i) in.Set(i, x[static_cast<size_t>(i)] = unit(rng));
      for (int i = 0; i < outputs; ++i) {
        target.Set(i, t[static_cast<size_t>(i)] = unit(rng) < 0.5 ? 0.0 : 1.0);
      }
      net.Learn(in, target, 1);
      ref.Step(x, t);
    }
    // Starts at layer 1 because learning leaves the input layer's weights alone.
    for (size_t l = 1; l < ref.layers.size(); ++l) {
      for (size_t j = 0; j < ref.layers[l].size(); ++j) {
        const TAVO_NEURON& n = net.Layers[l].Neurons[j];
        const Reference::Neuron& r = ref.layers[l][j];
        for (size_t k = 0; k < r.w.size(); ++k) {
          ExpectRelativelyNear(n.Weights[k], r.w[k]);
          ExpectRelativelyNear(n.DeltaWeights[k], r.dw[k]);
        }
        ExpectRelativelyNear(n.BiasWeight, r.b);
        ExpectRelativelyNear(n.BiasDeltaWeight, r.db);
        ExpectRelativelyNear(n.Output, r.out);
      }
    }
    EXPECT_EQ(net.LearnedCount, 300.0);
  }
}

TEST(Learn, ReducesTheErrorOnTheSteeringTask) {
  // Fixed seed: a 4-5-2 network learns the sign of the offset on each axis.
  WeightStream weights(7);
  TAVO_NETWORK net;
  net.Build("4-5-2", weights);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  TAVO_DATA in(4), target(2), out;
  auto draw = [&] {
    for (int i = 0; i < 4; ++i) in.Set(i, unit(rng));
    target.Set(0, in.Get(2) >= in.Get(0) ? 1.0 : 0.0);
    target.Set(1, in.Get(3) >= in.Get(1) ? 1.0 : 0.0);
  };
  // Counts wrong answers over 1000 newly drawn examples with two outputs each, so at most 2000. An
  // output counts as 1 from 0.5 upwards. It draws from the same generator as the training, so the
  // order of calls is part of the fixed sequence.
  auto errors = [&] {
    int wrong = 0;
    for (int s = 0; s < 1000; ++s) {
      draw();
      net.Compute(in, out);
      for (int i = 0; i < 2; ++i) wrong += (out.Get(i) >= 0.5) != (target.Get(i) == 1.0);
    }
    return wrong;
  };
  const int before = errors();
  for (int s = 0; s < 20000; ++s) {
    draw();
    net.Learn(in, target, 1);
  }
  const int after = errors();
  EXPECT_LT(after, before / 2);
  // At most 10 percent of the 2000 answers may still be wrong.
  EXPECT_LT(after, 200);
}

}  // namespace
