// How much memory and time a save of the network file takes, as the network grows. Each save runs
// in a child process of its own, so its peak resident memory (ru_maxrss) is its own: the network
// built, then the save. Uses MoveTrainer's public saves only, so the same source measures any
// version of them.
//
//   tavo_save_memory [--repeat N] [--folder DIR] TOPOLOGY...
//
// For each topology it prints one line per way of saving: "new" (Save into a file that does not
// exist), "over" (Save over the file of the same network, as the window saves again) and "text"
// (FileText, the content as a string): the file's size, the resident memory once the network is
// built, the peak during the saves, and the median time of N saves.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "run/trainer.h"

namespace {

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

double FileMiB(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return 0.0;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return static_cast<double>(size) / (1024.0 * 1024.0);
}

// Gives every stored value all its digits, as learning leaves them: the draws of a fresh build
// are short texts such as 0.123, and its momentum terms are 0.
void SetLearnedValues(TAVO_NETWORK& net) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (std::int32_t l = 0; l < net.LayerCount; ++l) {
    for (std::int32_t n = 0; n < net.Layers[l].NeuronCount; ++n) {
      TAVO_NEURON& neuron = net.Layers[l].Neurons[n];
      neuron.Output = value(rng);
      for (std::int32_t k = 0; k < neuron.InputCount; ++k) {
        neuron.Weights[k] = value(rng);
        neuron.DeltaWeights[k] = value(rng) * 1e-3;
      }
      neuron.BiasWeight = value(rng);
      neuron.BiasDeltaWeight = value(rng) * 1e-3;
    }
  }
}

// One way of saving, in a child: builds the network, saves `repeat` times, prints a line.
void Measure(const std::string& topology, const std::string& way, const std::string& file,
             int repeat) {
  MoveTrainer trainer;
  trainer.SetRunSeed(1);
  trainer.Build(topology);
  SetLearnedValues(trainer.MainNetwork);
  const double built = PeakMiB();
  std::vector<double> seconds;
  std::size_t textBytes = 0;
  for (int i = 0; i < repeat; ++i) {
    if (way == "new") std::remove(file.c_str());
    const auto start = std::chrono::steady_clock::now();
    if (way == "text") {
      textBytes = trainer.FileText().size();
    } else {
      trainer.Save(file);
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double size =
      way == "text" ? static_cast<double>(textBytes) / (1024.0 * 1024.0) : FileMiB(file);
  std::printf("%-16s %-5s %9.1f %10.1f %10.1f %10.1f %9.3f\n", topology.c_str(), way.c_str(), size,
              built, PeakMiB(), PeakMiB() - built, seconds[seconds.size() / 2]);
  std::fflush(stdout);
}

bool InChild(const std::string& topology, const std::string& way, const std::string& file,
             int repeat) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    Measure(topology, way, file, repeat);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::string folder = "/tmp";
  std::vector<std::string> topologies;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
      folder = argv[++i];
    } else {
      topologies.emplace_back(argv[i]);
    }
  }
  if (topologies.empty()) {
    std::fprintf(stderr, "usage: %s [--repeat N] [--folder DIR] TOPOLOGY...\n", argv[0]);
    return 2;
  }
  std::printf("%-16s %-5s %9s %10s %10s %10s %9s\n", "topology", "save", "file MiB", "built MiB",
              "peak MiB", "save MiB", "median s");
  bool ok = true;
  for (const std::string& topology : topologies) {
    const std::string file = folder + "/tavo-save-memory-" + topology + ".ini";
    for (const char* way : {"new", "over", "text"}) ok = InChild(topology, way, file, repeat) && ok;
    std::remove(file.c_str());
  }
  return ok ? 0 : 1;
}
