// Direct real transforms of orders 0 to 5 of the L3 family.
#define ZEK_FFT_SUFFIX _L3
#define ZEK_FFT_FAMILY kFftFamilyL3
#include "fft/FftRealCodeletsBody.inl"
