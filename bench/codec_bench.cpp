// (e) The field codec and the number texts alone, as the text route uses them.
#include <benchmark/benchmark.h>

#include <string>

#include "fields/field_codec.h"

namespace {

// The mask `i++ & 3` walks fields 0 to 3, matching the four numbers in `text`; `out` is reused, so
// its buffer can be kept between calls.
void GetFieldBench(benchmark::State& state) {
  const std::string text = "0.164204-0.328407-0.656814-0.082102";
  std::string out;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetField(text, '-', out, i++ & 3, '"'));
  }
}
BENCHMARK(GetFieldBench)->Name("Codec/GetField");

void SetFieldBench(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    text.clear();
    SetField(text, '-', "0.5123456789", 0, '"');
    // This value holds the separator itself, in its exponent, unlike the plain decimal set before
    // it.
    SetField(text, '-', "1.23e-05", 1, '"');
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(SetFieldBench)->Name("Codec/SetField x2");

void FormatRealBench(benchmark::State& state) {
  double v = 0.5123456789;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatReal(v));
    // The small step gives each pass a different number to format, so one repeated value does not
    // stand for the cost.
    v += 1e-7;
  }
}
BENCHMARK(FormatRealBench)->Name("Codec/FormatReal");

void FormatFixedBench(benchmark::State& state) {
  double v = 0.164204;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixed(v));
    v += 1e-7;
  }
}
BENCHMARK(FormatFixedBench)->Name("Codec/FormatFixed");

void ReadDecimalBench(benchmark::State& state) {
  const std::string texts[] = {"0.164204", "1.23e-05", " -0.75", "608"};
  // The mask 3 fits exactly four texts; adding or removing one means changing the index too.
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ReadDecimalNumber(texts[i++ & 3]));
}
BENCHMARK(ReadDecimalBench)->Name("Codec/ReadDecimalNumber");

void ReadWholeBench(benchmark::State& state) {
  // The last text is 2^31, one more than a signed 32-bit integer holds, so the mix includes a
  // value past that range beside a leading space and a minus sign.
  const std::string texts[] = {"4", " 500", "-5", "2147483648"};
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeNumber(texts[i++ & 3]));
}
BENCHMARK(ReadWholeBench)->Name("Codec/ReadWholeNumber");

}  // namespace
