// The window's default shape, 4-5-2, in AVX2 registers, with the arithmetic of the general passes
// (the same steps of kernels.h) for every value: hidden neurons 0 to 3 in the lanes of one
// vector, neuron 4 beside them, both outputs in one vector. Compiled only for x86-64, with AVX2.
#include "engine/kernels.h"

namespace {

using V = Avx2Vec;
using D = Avx2Vec::D;

// The pass's values that the learning step takes from registers.
struct SmallPass {
  D x;        // the inputs
  D h;        // hidden outputs 0 to 3
  double h4;  // hidden output 4
  __m128d y;  // the two outputs
};

inline __m128d Low(D v) { return _mm256_castpd256_pd128(v); }
inline double Lane1(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

inline SmallPass ForwardSmall(TAVO_NETWORK& net, const double* input, std::int32_t inputCount) {
  TAVO_NEURON* in = net.Layers[0].Neurons.get();
  TAVO_NEURON* hidden = net.Layers[1].Neurons.get();
  TAVO_NEURON* out = net.Layers[2].Neurons.get();
  double x[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = i < inputCount ? input[i] : 0.0;
    in[i].Net = x[i];
    in[i].Output = x[i];
  }
  SmallPass pass;
  pass.x = V::Make([&](int i) { return x[i]; });

  const double* rows[4] = {hidden[0].Weights.get(), hidden[1].Weights.get(),
                           hidden[2].Weights.get(), hidden[3].Weights.get()};
  D columns[4];
  V::LoadColumns(rows, 0, columns);
  D sum = V::Zero();
  for (int k = 0; k < 4; ++k) sum = V::Add(V::Mul(columns[k], V::Set1(x[k])), sum);
  const D bias = V::Make([&](int i) { return hidden[i].BiasWeight; });
  sum = V::Add(V::Mul(bias, V::Set1(kBiasInput)), sum);
  const double* w4 = hidden[4].Weights.get();
  double sum4 = 0.0;
  for (int k = 0; k < 4; ++k) sum4 = w4[k] * x[k] + sum4;
  sum4 = hidden[4].BiasWeight * kBiasInput + sum4;
  pass.h = Activate<V>(sum);
  pass.h4 = Activate<ScalarVec>(sum4);
  alignas(32) double nets[4];
  alignas(32) double outs[4];
  V::Store(nets, sum);
  V::Store(outs, pass.h);
  for (int j = 0; j < 4; ++j) {
    hidden[j].Net = nets[j];
    hidden[j].Output = outs[j];
  }
  hidden[4].Net = sum4;
  hidden[4].Output = pass.h4;

  const double* v0 = out[0].Weights.get();
  const double* v1 = out[1].Weights.get();
  __m128d sum2 = _mm_setzero_pd();
  // The hidden outputs are taken from their register: read back from the store above, three
  // of them would wait for it.
  const D hs[4] = {_mm256_permute4x64_pd(pass.h, 0x00), _mm256_permute4x64_pd(pass.h, 0x55),
                   _mm256_permute4x64_pd(pass.h, 0xAA), _mm256_permute4x64_pd(pass.h, 0xFF)};
  for (int k = 0; k < 4; ++k) {
    sum2 = _mm_add_pd(_mm_mul_pd(_mm_setr_pd(v0[k], v1[k]), Low(hs[k])), sum2);
  }
  sum2 = _mm_add_pd(_mm_mul_pd(_mm_setr_pd(v0[4], v1[4]), _mm_set1_pd(pass.h4)), sum2);
  sum2 = _mm_add_pd(
      _mm_mul_pd(_mm_setr_pd(out[0].BiasWeight, out[1].BiasWeight), _mm_set1_pd(kBiasInput)), sum2);
  pass.y = Low(Activate<V>(_mm256_zextpd128_pd256(sum2)));
  out[0].Net = _mm_cvtsd_f64(sum2);
  out[1].Net = Lane1(sum2);
  out[0].Output = _mm_cvtsd_f64(pass.y);
  out[1].Output = Lane1(pass.y);
  return pass;
}

// A row of four weights and its momentum terms, moved by one step.
inline void MoveFour(double* w, double* dw, D rate, D x, D momentum) {
  D weights = V::Load(w);
  D change = V::Load(dw);
  MoveWeight<V>(weights, change, rate, x, momentum);
  V::Store(dw, change);
  V::Store(w, weights);
}

// One learning step after ForwardSmall, in the order of Backward in kernels.h for every value.
inline void BackwardSmall(TAVO_NETWORK& net, const SmallPass& pass, const double* target,
                          std::int32_t targetCount, const LearningRule& rule) {
  TAVO_NEURON* hidden = net.Layers[1].Neurons.get();
  TAVO_NEURON* out = net.Layers[2].Neurons.get();
  const double momentum = rule.Momentum;
  const D momentum4 = V::Set1(momentum);
  const D y = _mm256_zextpd128_pd256(pass.y);
  const D t = _mm256_setr_pd(targetCount > 0 ? target[0] : 0.0, targetCount > 1 ? target[1] : 0.0,
                             0.0, 0.0);
  const __m128d delta2 = Low(Delta<V>(y, V::Sub(t, y)));
  const __m128d rate2 = _mm_mul_pd(_mm_set1_pd(rule.Rate), delta2);
  const double d0 = _mm_cvtsd_f64(delta2);
  const double d1 = Lane1(delta2);
  const double r0 = _mm_cvtsd_f64(rate2);
  const double r1 = Lane1(rate2);
  out[0].Delta = d0;
  out[1].Delta = d1;

  double* w0 = out[0].Weights.get();
  double* w1 = out[1].Weights.get();
  double* dw0 = out[0].DeltaWeights.get();
  double* dw1 = out[1].DeltaWeights.get();
  // The hidden neurons' errors, with the output weights of before this step.
  D lower = V::Zero();
  GatherError<V>(lower, V::Set1(d0), V::Load(w0), V::Set1(d0 * out[0].BiasWeight));
  GatherError<V>(lower, V::Set1(d1), V::Load(w1), V::Set1(d1 * out[1].BiasWeight));
  double lower4 = 0.0;
  GatherError<ScalarVec>(lower4, d0, w0[4], d0 * out[0].BiasWeight);
  GatherError<ScalarVec>(lower4, d1, w1[4], d1 * out[1].BiasWeight);

  MoveFour(w0, dw0, V::Set1(r0), pass.h, momentum4);
  MoveFour(w1, dw1, V::Set1(r1), pass.h, momentum4);
  MoveWeight<ScalarVec>(w0[4], dw0[4], r0, pass.h4, momentum);
  MoveWeight<ScalarVec>(w1[4], dw1[4], r1, pass.h4, momentum);
  MoveBias(out[0], r0, momentum);
  MoveBias(out[1], r1, momentum);

  const D delta = Delta<V>(pass.h, lower);
  const D rate = V::Mul(V::Set1(rule.Rate), delta);
  const double delta4 = Delta<ScalarVec>(pass.h4, lower4);
  const double rate4 = rule.Rate * delta4;
  alignas(32) double deltas[4];
  alignas(32) double rates[4];
  V::Store(deltas, delta);
  V::Store(rates, rate);
  const D rateLanes[4] = {_mm256_permute4x64_pd(rate, 0x00), _mm256_permute4x64_pd(rate, 0x55),
                          _mm256_permute4x64_pd(rate, 0xAA), _mm256_permute4x64_pd(rate, 0xFF)};
  for (int j = 0; j < 4; ++j) {
    hidden[j].Delta = deltas[j];
    MoveFour(hidden[j].Weights.get(), hidden[j].DeltaWeights.get(), rateLanes[j], pass.x,
             momentum4);
    MoveBias(hidden[j], rates[j], momentum);
  }
  hidden[4].Delta = delta4;
  MoveFour(hidden[4].Weights.get(), hidden[4].DeltaWeights.get(), V::Set1(rate4), pass.x,
           momentum4);
  MoveBias(hidden[4], rate4, momentum);
}

}  // namespace

void ComputeSmallAvx2(TAVO_NETWORK& net, const double* input, std::int32_t inputCount) noexcept {
  ForwardSmall(net, input, inputCount);
}

void LearnSmallAvx2(TAVO_NETWORK& net, const double* input, std::int32_t inputCount,
                    const double* target, std::int32_t targetCount,
                    const LearningRule& rule) noexcept {
  BackwardSmall(net, ForwardSmall(net, input, inputCount), target, targetCount, rule);
}
