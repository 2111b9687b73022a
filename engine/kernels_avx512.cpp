// The AVX-512 path: the AVX2 passes compiled again with 32 vector registers, so wide groups of
// neurons need not spill, and the learning step's column walk eight weights to a register.
// Compiled with AVX-512 flags, only for x86-64.
#include "engine/kernels.h"

const PassKernels kAvx512Kernels =
    MakeKernels<Avx2Vec, Avx512Vec>(&ComputeSmallAvx2, &LearnSmallAvx2);
