// LoadFromIni on arbitrary file bytes: no crash, a well-formed network or Build's refusal of a
// network above the target's limit; saving the loaded network with the loaded Name and Type
// into the same content and loading it again gives the same network to the ten digits the file
// keeps; saving that network again changes no byte. Content that nothing was written into comes
// back byte for byte. The streamed save of the network and a run over the same bytes loads as
// that network and run, and saving over what it wrote changes nothing, streamed or through
// IniFile. Everything stays in memory, in an IniFile made from the bytes: the file route differs
// only in reading and writing the disk.
//
// Input: the bytes of the file.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/network.h"
#include "fields/field_codec.h"
#include "fields/field_reader.h"
#include "storage/ini_file.h"
#include "storage/network_file.h"
#include "storage/network_save.h"
#include "storage/run_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Networks above this many bytes are refused by Build, which keeps every input fast; the refusal
// is the same code for any limit, the window's 256 MiB included.
constexpr std::int64_t kLimitBytes = std::int64_t{1} << 12;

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
// weights and momentum terms of every layer after the input layer; `output` is true for an
// Output, which the file keeps to ten digits only, even beside the run's exact weights.
template <typename Check>
void ForEachStoredValue(const TAVO_NETWORK& a, const TAVO_NETWORK& b, Check check) {
  for (std::int32_t l = 0; l < a.LayerCount; ++l) {
    for (std::int32_t j = 0; j < a.Layers[l].NeuronCount; ++j) {
      const TAVO_NEURON& x = a.Layers[l].Neurons[j];
      const TAVO_NEURON& y = b.Layers[l].Neurons[j];
      check(x.Output, y.Output, true);
      if (l == 0) continue;
      for (std::int32_t k = 0; k < x.InputCount; ++k) {
        check(x.Weights[k], y.Weights[k], false);
        check(x.DeltaWeights[k], y.DeltaWeights[k], false);
      }
      check(x.BiasWeight, y.BiasWeight, false);
      check(x.BiasDeltaWeight, y.BiasDeltaWeight, false);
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

// True for a value that a line "key=value" gives back unchanged: no blank at either end and not
// enclosed in a pair of quotes.
bool ReadsAsItself(std::string_view value) {
  if (value.empty()) return true;
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  };
  if (blank(value.front()) || blank(value.back())) return false;
  return value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
         value.back() != value.front();
}

// Saves `net` into `content` with `name` and `type`; any exception is a finding, since every
// Name and Type that a load gives back must save again.
void SaveAgain(const TAVO_NETWORK& net, IniFile& ini, const std::string& name,
               const std::string& type) {
  try {
    SaveToIni(net, ini, name, type);
  } catch (const std::exception& e) {
    Require(false, "a loaded network saves again with its Name and Type:", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = AsText(data, size);
  WeightStream weights(0x7A41);  // the weights a file lacks are the same in every replay
  IniFile ini = IniFile::FromText(bytes);
  Require(ini.Text() == bytes, "unchanged content comes back byte for byte");

  TAVO_NETWORK first;
  std::string name = "x", type = "x", topology = "x";
  try {
    LoadFromIni(first, ini, name, type, topology, weights, kLimitBytes);
  } catch (const std::length_error& e) {
    const NetworkPlan plan = PlanFor(SizesOf(topology));
    Require(plan.bytes > kLimitBytes, "only networks beyond the limit are refused");
    Require(e.what() == "network too large: " + FormatInteger(plan.weights) + " weights",
            "refusal names the weights:",
            std::string(e.what()) + ", expected " + FormatInteger(plan.weights));
    Require(first.LayerCount == 0 && first.Layers == nullptr, "a refused network is empty");
    return 0;
  }
  const NetworkPlan plan = PlanFor(SizesOf(topology));
  Require(plan.bytes <= kLimitBytes, "networks too large are refused");
  RequireLoaded(first, plan.sizes);

  // Saved into the content it came from, as the window saves over the file it loaded, and
  // read again from the bytes that gives.
  SaveAgain(first, ini, name, type);
  const std::string content = ini.Text();
  IniFile saved = IniFile::FromText(content);
  TAVO_NETWORK second;
  std::string name2, type2;
  LoadFromIni(second, saved, name2, type2, topology, weights, kLimitBytes);
  RequireLoaded(second, SizesOf(first));
  Require(SizesOf(second) == SizesOf(first), "same topology after a round trip");
  if (ReadsAsItself(name)) Require(name2 == name, "the Name comes back as it was saved");
  if (ReadsAsItself(type)) Require(type2 == type, "the Type comes back as it was saved");
  // The file stores layer sizes, so a negative size read from a hand-written topology comes
  // back as 0, and only then may the synapse count change.
  if (SizesOf(first) == plan.sizes) {
    Require(second.SynapseCount == first.SynapseCount, "same synapse count after a round trip");
  }
  ForEachStoredValue(first, second, [](double a, double b, bool) {
    Require(SameToTenDigits(a, b), "same values to ten digits after a round trip");
  });

  // The second network holds the first one's ten digits exactly, so saving it as the first was
  // saved must give the same bytes: a second round changes nothing at all.
  SaveAgain(second, saved, name, type);
  Require(saved.Text() == content, "a second round trip changes nothing");

  // The program's own save, streamed over the same bytes, loads as the network and run it saved.
  // It leaves no key in its two sections that the network lacks, so saving over what it wrote,
  // streamed or through IniFile, changes no byte.
  const StoredRun run{3, 5.0, 1, 2, 7, LearningRule{}};
  const std::string streamed = NetworkFileText(bytes, first, run);
  IniFile streamedIni = IniFile::FromText(streamed);
  TAVO_NETWORK third;
  std::string name3, type3, topology3;
  LoadFromIni(third, streamedIni, name3, type3, topology3, weights, kLimitBytes);
  Require(SizesOf(third) == SizesOf(first), "the streamed save keeps the topology");
  StoredRun back;
  Require(ReadRunSection(streamedIni, third, back) == SavedRun::Resumed && back.Seed == run.Seed,
          "the streamed save keeps the run");
  ForEachStoredValue(first, third, [](double a, double b, bool output) {
    if (output) {
      Require(SameToTenDigits(a, b), "the streamed save keeps every output to ten digits");
    } else {
      Require(a == b, "the streamed save keeps every weight exactly");
    }
  });
  Require(NetworkFileText(streamed, first, run) == streamed,
          "a second streamed save changes nothing");
  IniFile again = IniFile::FromText(streamed);
  WriteNetworkAndRun(again, first, run);
  Require(again.Text() == streamed, "without stale keys the IniFile path gives the same bytes");
  return 0;
}
