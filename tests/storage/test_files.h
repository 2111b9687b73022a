// Scratch folders, whole-file helpers and the worked example's network, shared by the storage
// tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "engine/network.h"

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = testing::TempDir() + "tavo_storage_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "cannot make a scratch folder";
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  // Full path of `name` inside the folder.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  const std::string& Path() const { return path_; }

  // Names of the entries in the folder, so a test can see that no temporary file remains.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.insert(entry.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

inline // The network of the worked example in the file format: topology 2-1.
void SetWorkedExample(TAVO_NETWORK& net) {
  net.Build("2-1");
  net.Layers[0].Neurons[0].Output = 0.6125;
  net.Layers[0].Neurons[1].Output = 0.3875;
  TAVO_NEURON& out = net.Layers[1].Neurons[0];
  out.Output = 0.7042127831;
  out.Weights[0] = 1.734215607;
  out.Weights[1] = -0.8120394417;
  out.BiasWeight = 0.2619034775;
  out.DeltaWeights[0] = 0.001232187734;
  out.DeltaWeights[1] = -0.0009418372551;
  out.BiasDeltaWeight = 0.0002250171129;
}

// Path of a fixture file in tests/data.
inline std::string DataFile(std::string_view name) {
  return std::string(TAVO_TEST_DATA) + "/" + std::string(name);
}

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file with exactly `content`.
inline void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << path;
}
