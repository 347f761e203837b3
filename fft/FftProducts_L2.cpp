// Spectrum products of the L2 family (CPU level 2): the SSE3 kernels, built for SSSE3.
#define ZEK_FFT_SUFFIX _L2
#define ZEK_FFT_FAMILY kFftFamilyL2
#include "fft/FftProductsBody.inl"
