// Spectrum products of the L01 family (CPU levels 0 and 1): SSE3.
#define ZEK_FFT_SUFFIX _L01
#define ZEK_FFT_FAMILY kFftFamilyL01
#include "fft/FftProductsBody.inl"
