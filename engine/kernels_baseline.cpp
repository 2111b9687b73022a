// The baseline path: the passes of kernels.h one double at a time, for any processor.
#include "engine/kernels.h"

const PassKernels kBaselineKernels = MakeKernels<ScalarVec, ScalarVec>(nullptr, nullptr);

// The pass's own sigmoid, so that Sigmoid(Net, 0.0) is exactly the Output of every path; the
// exponential overflows to +infinity for x far below s, which gives 0.0, and never fails.
double Sigmoid(double x, double s) { return Activate<ScalarVec>(x - s); }
