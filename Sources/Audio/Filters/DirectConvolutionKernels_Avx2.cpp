// The AVX2 width of the direct-form dot products (built with -mavx2 -mfma).

#include "Audio/Filters/DirectConvolutionKernels.h"

#define DIRECT_CONVOLVE_NAME directConvolveAvx2
#define DIRECT_CONVOLVE_PAIRS_NAME directConvolvePairsAvx2
#include "Audio/Filters/DirectConvolutionKernelsBody.inl"
