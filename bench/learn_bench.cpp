// Raw learning against FANN's online training on the same examples and topology: sigmoid
// neurons, learning rate 0.1, momentum 0.5.
#include <benchmark/benchmark.h>
#include <doublefann.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/network.h"

namespace {

std::vector<unsigned> Sizes(const std::string& topology) {
  std::vector<unsigned> sizes;
  std::size_t start = 0;
  while (start <= topology.size()) {
    const std::size_t end = topology.find('-', start);
    sizes.push_back(static_cast<unsigned>(std::stoul(topology.substr(start, end - start))));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return sizes;
}

// Both sides start from the same weights, drawn from a fixed seed, so that they train along the
// same path: a network whose outputs saturate trains at another speed than one that does not.
void BuildStartingNetwork(TAVO_NETWORK& net, const std::string& topology) {
  WeightStream weights(20261215);
  net.Build(topology, weights);
}

// Gives FANN's network the weights of ours. FANN numbers its neurons layer by layer with a bias
// neuron of output +1 after each layer; ours multiply a bias input of -1.
void CopyWeights(const TAVO_NETWORK& net, fann* ann) {
  std::vector<unsigned> start(static_cast<std::size_t>(net.LayerCount) + 1, 0);
  for (int l = 0; l < net.LayerCount; ++l) {
    start[static_cast<std::size_t>(l) + 1] =
        start[static_cast<std::size_t>(l)] + static_cast<unsigned>(net.Layers[l].NeuronCount) + 1;
  }
  std::vector<fann_connection> connections(fann_get_total_connections(ann));
  fann_get_connection_array(ann, connections.data());
  for (fann_connection& c : connections) {
    int l = 1;
    while (c.to_neuron >= start[static_cast<std::size_t>(l) + 1]) ++l;
    const TAVO_NEURON& to = net.Layers[l].Neurons[c.to_neuron - start[static_cast<std::size_t>(l)]];
    const unsigned k = c.from_neuron - start[static_cast<std::size_t>(l) - 1];
    c.weight = k < static_cast<unsigned>(to.InputCount) ? to.Weights[k] : -to.BiasWeight;
  }
  // fann_set_weight_array looks every connection up anew, which takes hours at a million
  // weights; the connection array lists them in the order of FANN's own weight array.
  for (std::size_t i = 0; i < connections.size(); ++i) ann->weights[i] = connections[i].weight;
}

// Our learning on TAVO_DATA vectors, through Learn or, with `ruled`, through the LearningRule
// overload at the default rule: side by side in one run, the two show what taking the factors
// as parameters costs.
void OursLearn(benchmark::State& state, const std::string& topology, bool ruled) {
  TAVO_NETWORK net;
  BuildStartingNetwork(net, topology);
  TAVO_DATA in(4), target(2);
  const LearningRule rule;
  const auto& stream = ExampleStream();
  std::size_t i = 0;
  for (auto _ : state) {
    const Example& e = stream[i++ & 4095];
    for (int k = 0; k < 4; ++k) in.Values[k] = e.input[k];
    target.Values[0] = e.target[0];
    target.Values[1] = e.target[1];
    if (ruled) {
      net.LearnValues(in.Values.get(), in.Count, target.Values.get(), target.Count, 1, rule);
    } else {
      net.Learn(in, target, 1);
    }
  }
  state.counters["examples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["synapses"] = net.SynapseCount;
}

void FannLearn(benchmark::State& state, const std::string& topology) {
  const std::vector<unsigned> sizes = Sizes(topology);
  fann* ann = fann_create_standard_array(static_cast<unsigned>(sizes.size()), sizes.data());
  fann_set_activation_function_hidden(ann, FANN_SIGMOID);
  fann_set_activation_function_output(ann, FANN_SIGMOID);
  fann_set_activation_steepness_hidden(ann, 0.5);  // 1 / (1 + e^(-x)), as ours
  fann_set_activation_steepness_output(ann, 0.5);
  fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
  fann_set_learning_rate(ann, 0.1f);
  fann_set_learning_momentum(ann, 0.5f);
  fann_set_train_error_function(ann, FANN_ERRORFUNC_LINEAR);  // target minus output, as ours
  TAVO_NETWORK start;
  BuildStartingNetwork(start, topology);
  CopyWeights(start, ann);
  const auto& stream = ExampleStream();
  std::size_t i = 0;
  for (auto _ : state) {
    const Example& e = stream[i++ & 4095];
    fann_train(ann, const_cast<double*>(e.input), const_cast<double*>(e.target));
  }
  state.counters["examples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["synapses"] = static_cast<double>(fann_get_total_connections(ann));
  fann_destroy(ann);
}

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__x86_64__)
// One layer's momentum step over rows of `inputs` weights, without the dependences of learning,
// four weights to an AVX2 register as our step takes them.
__attribute__((target("avx2"))) void StreamStep(double* w, double* dw, const double* x,
                                                std::size_t rows, std::size_t inputs) {
  const __m256d rate = _mm256_set1_pd(1e-9);
  const __m256d momentum = _mm256_set1_pd(0.5);
  for (std::size_t j = 0; j < rows; ++j, w += inputs, dw += inputs) {
    std::size_t k = 0;
    for (; k + 4 <= inputs; k += 4) {
      const __m256d change = _mm256_add_pd(_mm256_mul_pd(rate, _mm256_loadu_pd(x + k)),
                                           _mm256_mul_pd(_mm256_loadu_pd(dw + k), momentum));
      _mm256_storeu_pd(dw + k, change);
      _mm256_storeu_pd(w + k, _mm256_add_pd(_mm256_loadu_pd(w + k), change));
    }
    for (; k < inputs; ++k) {
      dw[k] = 1e-9 * x[k] + dw[k] * 0.5;
      w[k] = w[k] + dw[k];
    }
  }
}

// A read of `n` weights, summed in four registers of four.
__attribute__((target("avx2"))) double StreamRead(const double* w, std::size_t n) {
  __m256d sums[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                     _mm256_setzero_pd()};
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    for (int i = 0; i < 4; ++i) sums[i] = _mm256_add_pd(sums[i], _mm256_loadu_pd(w + k + 4 * i));
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes,
                  _mm256_add_pd(_mm256_add_pd(sums[0], sums[1]), _mm256_add_pd(sums[2], sums[3])));
  double total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; k < n; ++k) total += w[k];
  return total;
}
#else
void StreamStep(double* w, double* dw, const double* x, std::size_t rows, std::size_t inputs) {
  for (std::size_t j = 0; j < rows; ++j, w += inputs, dw += inputs) {
    for (std::size_t k = 0; k < inputs; ++k) {
      dw[k] = 1e-9 * x[k] + dw[k] * 0.5;
      w[k] = w[k] + dw[k];
    }
  }
}

double StreamRead(const double* w, std::size_t n) {
  double total = 0.0;
  for (std::size_t k = 0; k < n; ++k) total += w[k];
  return total;
}
#endif

// The memory limit of one learning step: the least a step moves, its weights read once for the
// forward pass and then its weights and momentum terms read and written once for the momentum
// step, moved by loops that wait for nothing but memory (the sums in any order, no Delta, no
// sigmoid), over arrays of the network's size and layout. Our step cannot take less than this.
void MemoryLimit(benchmark::State& state, const std::string& topology) {
  const std::vector<unsigned> sizes = Sizes(topology);
  std::size_t weights = 0;
  for (std::size_t l = 1; l < sizes.size(); ++l) weights += std::size_t{sizes[l]} * sizes[l - 1];
  std::vector<double> w(weights, 0.001);
  std::vector<double> dw(weights, 0.0);
  std::vector<double> x(*std::max_element(sizes.begin(), sizes.end()), 0.5);
  for (auto _ : state) {
    benchmark::DoNotOptimize(StreamRead(w.data(), weights));
    std::size_t at = 0;
    for (std::size_t l = 1; l < sizes.size(); ++l) {
      StreamStep(w.data() + at, dw.data() + at, x.data(), sizes[l], sizes[l - 1]);
      at += std::size_t{sizes[l]} * sizes[l - 1];
    }
    benchmark::ClobberMemory();
  }
  const double bytes = static_cast<double>(weights * 5 * sizeof(double));
  state.counters["examples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["synapses"] = static_cast<double>(weights);
  state.counters["bytes"] = bytes;
  state.counters["GB/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * bytes,
                         benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}

// Raw learning at the window's default and three wider shapes, then more points of the cost
// per example as the network grows.
const char* const kTopologies[] = {"4-5-2",     "4-16-16-2",   "4-64-64-2",   "4-1024-1024-2",
                                   "4-32-32-2", "4-128-128-2", "4-256-256-2", "4-512-512-2"};

[[maybe_unused]] const bool kRegistered = [] {
  for (const char* t : kTopologies) {
    benchmark::RegisterBenchmark((std::string("Learn/ours/") + t).c_str(), OursLearn,
                                 std::string(t), false);
    benchmark::RegisterBenchmark((std::string("Learn/fann/") + t).c_str(), FannLearn,
                                 std::string(t));
    benchmark::RegisterBenchmark((std::string("LearnRule/ours/") + t).c_str(), OursLearn,
                                 std::string(t), true);
    benchmark::RegisterBenchmark((std::string("Learn/memory/") + t).c_str(), MemoryLimit,
                                 std::string(t));
  }
  return true;
}();

}  // namespace
