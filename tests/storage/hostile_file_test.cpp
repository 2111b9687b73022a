// Network files that are damaged, hostile or huge, and saves that the disk refuses.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/network.h"
#include "storage/ini_file.h"
#include "storage/network_file.h"
#include "tests/skip_in_wasm.h"
#include "tests/storage/test_files.h"

namespace {

constexpr const char* kName = "TavoMove - test environment";

// Checks the shape rules every loaded network keeps, and that nothing in it is infinite or NaN.
void ExpectSane(const TAVO_NETWORK& net) {
  EXPECT_EQ(net.Layers == nullptr, net.LayerCount == 0);
  EXPECT_EQ(net.LearnedCount, 0.0);
  int previous = 1;
  for (int l = 0; l < net.LayerCount; ++l) {
    const TAVO_LAYER& layer = net.Layers[l];
    ASSERT_EQ(layer.Neurons == nullptr, layer.NeuronCount == 0);
    for (int j = 0; j < layer.NeuronCount; ++j) {
      const TAVO_NEURON& n = layer.Neurons[j];
      ASSERT_EQ(n.InputCount, previous);
      EXPECT_TRUE(std::isfinite(n.Output));
      for (int k = 0; k < n.InputCount; ++k) {
        EXPECT_TRUE(std::isfinite(n.Weights[k]) && std::isfinite(n.DeltaWeights[k]));
      }
      EXPECT_TRUE(std::isfinite(n.BiasWeight) && std::isfinite(n.BiasDeltaWeight));
    }
    previous = layer.NeuronCount;
  }
}

// Loads `file` into a network that held 4-5-2 before, as the load command does.
void LoadInto(TAVO_NETWORK& net, const std::string& file, std::string& topology) {
  net.Build("4-5-2");
  std::string name, type;
  LoadFromIni(net, file, name, type, topology);
}

TEST(HostileFile, DamagedFilesLoadAsSaneNetworks) {
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  TAVO_NETWORK saved;
  saved.Build("4-5-2");
  SaveToIni(saved, file, kName, "");
  const std::string whole = ReadFile(file);

  std::mt19937 rng(7);
  std::string garbage(65536, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  const std::string bom = "\xEF\xBB\xBF";

  const std::vector<std::string> contents = {
      "", "\n\n\n", garbage, bom, bom + garbage, whole + garbage, "[NEURON NETWORK"};
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.substr(0, 20));
    WriteFile(file, content);
    TAVO_NETWORK net;
    std::string topology;
    LoadInto(net, file, topology);
    ExpectSane(net);
  }

  // Cut at every length: each prefix loads some network, never a broken one.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    WriteFile(file, whole.substr(0, length));
    TAVO_NETWORK net;
    std::string topology;
    LoadInto(net, file, topology);
    ExpectSane(net);
    if (length == whole.size()) {
      EXPECT_EQ(topology, "4-5-2");
    }
  }
}

struct NumberCase {
  const char* text;
  double value;
};

// Out-of-range numbers read as the largest finite double of their sign; "nan" and "inf" are not
// numbers and read as 0.
const NumberCase kNumbers[] = {
    {"nan", 0.0},         {"-nan", 0.0},      {"inf", 0.0},
    {"-infinity", 0.0},   {"1e999", DBL_MAX}, {"-1e999", -DBL_MAX},
    {"1e-999", 0.0},      {"0x10", 0.0},      {"1.797693135e+308", DBL_MAX},
    {"1.5e308", 1.5e308},
};

TEST(HostileFile, NumbersBeyondRangeReadAsLargestFiniteAndSurviveARoundTrip) {
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  const std::string again = dir / "again.ini";
  for (const auto& c : kNumbers) {
    SCOPED_TRACE(c.text);
    const std::string t = c.text;
    WriteFile(file, "[NEURON NETWORK]\nNetwork=1-1\nNeuron0-0=" + t + "\nNeuron1-0=" + t +
                        "\nNeuron1-0_Weight=" + t + "," + t + "\nNeuron1-0_DeltaWeight=" + t + "," +
                        t + "\n");
    TAVO_NETWORK net;
    std::string topology;
    LoadInto(net, file, topology);
    ASSERT_EQ(net.LayerCount, 2);
    ExpectSane(net);
    const TAVO_NEURON& out = net.Layers[1].Neurons[0];
    for (const double v : {net.Layers[0].Neurons[0].Output, out.Output, out.Weights[0],
                           out.BiasWeight, out.DeltaWeights[0], out.BiasDeltaWeight}) {
      EXPECT_EQ(v, c.value);
    }

    // The file cannot hold an infinity, so the value must come back as it was loaded.
    SaveToIni(net, again, kName, "");
    TAVO_NETWORK reloaded;
    LoadInto(reloaded, again, topology);
    ASSERT_EQ(reloaded.LayerCount, 2);
    EXPECT_EQ(reloaded.Layers[1].Neurons[0].Weights[0], c.value);
  }
}

TEST(HostileFile, NetworkTooLargeGivesTheMessageAndAnEmptyNetwork) {
  ScratchDir dir;
  const std::string file = dir / "net.ini";
  WriteFile(file, "[NEURON NETWORK]\nName=big\nType=t\nNetwork=2147483647-2147483647\n");
  TAVO_NETWORK net;
  net.Build("4-5-2");
  std::string name, type, topology;
  try {
    LoadFromIni(net, file, name, type, topology);
    ADD_FAILURE() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "network too large: 4611686016279904256 weights");
  }
  // What the file holds is handed back before the network is built, so the window can show it.
  EXPECT_EQ(name, "big");
  EXPECT_EQ(type, "t");
  EXPECT_EQ(topology, "2147483647-2147483647");
  EXPECT_EQ(net.LayerCount, 0);
  EXPECT_EQ(net.SynapseCount, 0);
}

TEST(HostileFile, FiftyMegabyteLinesLoadQuickly) {
  constexpr std::size_t kSize = 50u << 20;
  ScratchDir dir;
  const std::string file = dir / "huge.ini";

  // One weight list of 50 MB: only the first positions are read.
  std::string content = "[NEURON NETWORK]\nNetwork=2-1\nNeuron1-0_Weight=";
  content.reserve(kSize + 64);
  while (content.size() < kSize) content += "0.25,";
  WriteFile(file, content);
  TAVO_NETWORK net;
  std::string topology;
  LoadInto(net, file, topology);
  ASSERT_EQ(net.LayerCount, 2);
  EXPECT_EQ(net.Layers[1].Neurons[0].Weights[1], 0.25);
  EXPECT_EQ(net.Layers[1].Neurons[0].BiasWeight, 0.25);

  // A topology of 50 MB: 25 million layers of one neuron, refused before anything is built.
  content = "[NEURON NETWORK]\nNetwork=";
  while (content.size() < kSize) content += "1-";
  const std::size_t layers = (content.size() - 25) / 2;
  WriteFile(file, content);
  content.clear();
  content.shrink_to_fit();
  try {
    LoadInto(net, file, topology);
    ADD_FAILURE() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_EQ(std::string(e.what()), "network too large: " + std::to_string(layers) + " weights");
  }
  EXPECT_EQ(net.LayerCount, 0);
}

// A folder with a 64 KiB tmpfs on it, unmounted again at the end; needs root's mount rights.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : path_(path) {
#if !defined(__EMSCRIPTEN__)  // WebAssembly mounts nothing of the system's
    mounted_ = mount("tavo_small", path.c_str(), "tmpfs", 0, "size=64k") == 0;
#endif
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
#if !defined(__EMSCRIPTEN__)
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
#endif
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(HostileFile, SaveOntoAFullDiskLeavesTheOldFile) {
  TAVO_SKIP_IN_WASM("no small disk can be mounted");
  ScratchDir dir;
  const std::string folder = dir / "disk";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  SmallDisk disk(folder);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  const std::string file = folder + "/net.ini";
  TAVO_NETWORK small;
  small.Build("2-1");
  SaveToIni(small, file, kName, "");
  const std::string old = ReadFile(file);

  TAVO_NETWORK big;  // about 300 KB of text, far beyond the 64 KiB disk
  big.Build("4-100-100-2");
  try {
    SaveToIni(big, file, kName, "");
    ADD_FAILURE() << "no exception";
  } catch (const IniWriteError& e) {
    EXPECT_STREQ(e.what(), ("Unable to write to " + file).c_str());
  }
  EXPECT_EQ(ReadFile(file), old);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"net.ini"});
}

TEST(HostileFile, SaveToWhatIsNoFileGivesTheMessage) {
  ScratchDir dir;
  TAVO_NETWORK net;
  net.Build("4-5-2");
  // A folder, a folder's name with a slash, and a device that takes no file (as a full disk).
  for (const std::string& path : {dir.Path(), dir.Path() + "/", std::string("/dev/full")}) {
    SCOPED_TRACE(path);
    try {
      SaveToIni(net, path, kName, "");
      ADD_FAILURE() << "no exception";
    } catch (const IniWriteError& e) {
      EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
    }
  }
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
