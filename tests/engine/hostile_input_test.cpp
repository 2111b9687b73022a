// Topology and vector texts that a user could type or a damaged file could hold: each gives a
// small network or Build's clear refusal, and the text interface never breaks on them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/network.h"
#include "fields/field_codec.h"

namespace {

std::vector<int> LayerSizes(const TAVO_NETWORK& net) {
  std::vector<int> sizes;
  for (int l = 0; l < net.LayerCount; ++l) sizes.push_back(net.Layers[l].NeuronCount);
  return sizes;
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct SmallCase {
  std::string text;
  std::vector<int> sizes;
};

TEST(HostileTopology, TenThousandCharacterTextsGiveSmallNetworks) {
  const SmallCase cases[] = {
      {std::string(10000, 'x'), {0}},
      {std::string(10000, '-'), {}},
      {std::string(10000, ' '), {}},
      {std::string(10000, '"'), {0}},       // one quoted field of quote characters
      {"4" + std::string(9999, '"'), {4}},  // an unclosed quote makes the rest one field
      {Repeat("2-", 5000), std::vector<int>(5000, 2)},
      {Repeat("\"-3\"-", 2000), std::vector<int>(2000, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    TAVO_NETWORK net;
    net.Build(c.text);
    EXPECT_EQ(LayerSizes(net), c.sizes);
    std::string out = "old";
    net.ComputeText(c.text, out);
    net.LearnText(c.text, c.text, 1);
    EXPECT_EQ(net.Busy, 0);
  }
}

TEST(HostileVector, OddNumbersGiveOutputsInRangeOrNaN) {
  TAVO_NETWORK net;
  net.Build("4-5-2");
  // "nan" and "inf" read as 0; "1e999" reads as infinity, which the weighted sums may turn
  // into NaN. Either way the answer is two fields, each a number in [0, 1] or "nan".
  for (const char* text : {"nan-inf-\"-inf\"-1e999", "1e999-\"-1e999\"-1e999-\"-1e999\"",
                           "\"1e308\"-\"1e308\"-\"1e308\"-\"1e308\""}) {
    SCOPED_TRACE(text);
    std::string out;
    net.ComputeText(text, out);
    std::string field;
    for (int i = 0; i < 2; ++i) {
      GetField(out, '-', field, i, '"');
      const double v = ReadDecimalNumber(field);
      EXPECT_TRUE(field == "nan" || field == "-nan" || (v >= 0.0 && v <= 1.0)) << field;
    }
    GetField(out, '-', field, 2, '"');
    EXPECT_EQ(field, "");
    EXPECT_EQ(net.Busy, 0);
  }
}

}  // namespace
