// LoadFromIni on arbitrary file bytes: no crash, a well-formed network or Build's refusal of a
// network too large, and saving the loaded network then loading it again gives the same network
// to the ten digits the file keeps; a second round changes nothing at all.
//
// Input: the bytes of the file.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/network.h"
#include "storage/network_file.h"
#include "fields/field_codec.h"
#include "fields/field_reader.h"
#include "storage/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Files that ask for a network above this many bytes but within Build's limit are skipped, to
// keep every run short; Build's refusal of larger ones is checked for any size.
constexpr std::int64_t kBudgetBytes = std::int64_t{1} << 20;

std::string ScratchName(const char* what) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tavo_fuzz_" +
         std::to_string(getpid()) + "_" + what + ".ini";
}

std::vector<std::int32_t> SizesOf(const TAVO_NETWORK& net) {
  std::vector<std::int32_t> sizes;
  for (std::int32_t l = 0; l < net.LayerCount; ++l) sizes.push_back(net.Layers[l].NeuronCount);
  return sizes;
}

// True when `b` is what the file keeps of `a`: equal to ten significant digits, the largest
// finite magnitude standing for any beyond it.
bool SameToTenDigits(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  if (a == b) return true;
  const double scale = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= 5.000001e-10 * scale ||
         (std::fabs(std::fabs(a) - DBL_MAX) <= 5e-10 * DBL_MAX && std::fabs(b) == DBL_MAX);
}

// Calls `check` with each stored value of `a` and the same value of `b`: every Output, and the
// weights and momentum terms of every layer after the input layer.
template <typename Check>
void ForEachStoredValue(const TAVO_NETWORK& a, const TAVO_NETWORK& b, Check check) {
  for (std::int32_t l = 0; l < a.LayerCount; ++l) {
    for (std::int32_t j = 0; j < a.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& x = a.Layers[l].Neurons[j];
      const TAVO_NEURON& y = b.Layers[l].Neurons[j];
      check(x.Output, y.Output);
      if (l == 0) continue;
      for (std::int32_t k = 0; k < x.InputCount; ++k) {
        check(x.Weights[k], y.Weights[k]);
        check(x.DeltaWeights[k], y.DeltaWeights[k]);
      }
      check(x.BiasWeight, y.BiasWeight);
      check(x.BiasDeltaWeight, y.BiasDeltaWeight);
    }
  }
}

// What every load must leave, whatever the file held.
void RequireLoaded(const TAVO_NETWORK& net, const std::vector<std::int32_t>& sizes) {
  RequireWellFormed(net, sizes, false);
  Require(net.LearnedCount == 0.0, "a load restarts the learned count");
  for (std::int32_t l = 0; l < net.LayerCount; ++l) {
    for (std::int32_t j = 0; j < net.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& n = net.Layers[l].Neurons[j];
      Require(n.Net == 0.0 && n.Delta == 0.0, "Net and Delta start at 0");
      Require(std::isfinite(n.Output), "finite output");
      for (std::int32_t k = 0; k < n.InputCount; ++k) {
        Require(std::isfinite(n.Weights[k]) && std::isfinite(n.DeltaWeights[k]), "finite weight");
        if (l == 0) Require(n.Weights[k] == 1.0 && n.DeltaWeights[k] == 0.0, "input neuron");
      }
      Require(std::isfinite(n.BiasWeight) && std::isfinite(n.BiasDeltaWeight), "finite bias");
      if (l == 0) Require(IsDrawnWeight(n.BiasWeight), "input neuron keeps a drawn bias weight");
    }
  }
}

void Load(TAVO_NETWORK& net, const std::string& file, std::string& topology) {
  std::string name, type;
  LoadFromIni(net, file, name, type, topology);
}

void Save(const TAVO_NETWORK& net, const std::string& file) {
  SaveToIni(net, file, "TavoMove - test environment", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = ScratchName("in");
  static const std::string saved = ScratchName("saved");
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Require(out.good(), "the scratch file can be written");
  }

  // The network the file asks for, known before it is built.
  const std::string stored = IniFile(input).ReadString("NEURON NETWORK", "Network", "");
  const NetworkPlan plan = PlanFor(SizesOf(stored));
  if (plan.bytes > kBudgetBytes && plan.bytes <= kMaxNetworkBytes) return 0;

  TAVO_NETWORK first;
  std::string topology = "x";
  try {
    Load(first, input, topology);
  } catch (const std::length_error& e) {
    Require(plan.bytes > kMaxNetworkBytes, "only networks beyond the limit are refused");
    Require(e.what() == "network too large: " + FormatInteger(plan.weights) + " weights",
            "refusal names the weights:",
            std::string(e.what()) + ", expected " + FormatInteger(plan.weights));
    Require(first.LayerCount == 0 && first.Layers == nullptr, "a refused network is empty");
    return 0;
  }
  Require(plan.bytes <= kMaxNetworkBytes, "networks too large are refused");
  Require(topology == stored, "the stored topology is handed back");
  RequireLoaded(first, plan.sizes);

  std::remove(saved.c_str());
  Save(first, saved);
  TAVO_NETWORK second;
  Load(second, saved, topology);
  RequireLoaded(second, SizesOf(first));
  Require(SizesOf(second) == SizesOf(first), "same topology after a round trip");
  // The file stores layer sizes, so a negative size read from a hand-written topology comes
  // back as 0, and only then may the synapse count change.
  if (SizesOf(first) == plan.sizes) {
    Require(second.SynapseCount == first.SynapseCount, "same synapse count after a round trip");
  }
  ForEachStoredValue(first, second, [](double a, double b) {
    Require(SameToTenDigits(a, b), "same values to ten digits after a round trip");
  });

  // Saved over the first round's file, which it replaces key by key.
  Save(second, saved);
  TAVO_NETWORK third;
  Load(third, saved, topology);
  Require(SizesOf(third) == SizesOf(second), "same topology after a second round trip");
  ForEachStoredValue(second, third, [](double a, double b) {
    Require(SameDouble(a, b), "a second round trip changes nothing");
  });
  return 0;
}
