// Spectrum products of the L3 family (CPU level 3): the SSE3 kernels, built for SSE4.1.
#define ZEK_FFT_SUFFIX _L3
#define ZEK_FFT_FAMILY kFftFamilyL3
#include "fft/FftProductsBody.inl"
