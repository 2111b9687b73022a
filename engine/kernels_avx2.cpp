// The AVX2 path: the passes of kernels.h four neurons or four weights to a register, and the
// 4-5-2 kernel. Compiled with -mavx2, only for x86-64.
#include "engine/kernels.h"

const PassKernels kAvx2Kernels = MakeKernels<Avx2Vec, Avx2Vec>(&ComputeSmallAvx2, &LearnSmallAvx2);
