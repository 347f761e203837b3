// 32-point complex transforms of the L2 family.
#define ZEK_FFT_SUFFIX _L2
#define ZEK_FFT_FAMILY kFftFamilyL2
#include "fft/FftComplex32Sse.inl"
