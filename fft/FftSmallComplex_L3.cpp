// Complex transforms of 1 to 16 points and the complex transform tables of the L3 family.
#define ZEK_FFT_SUFFIX _L3
#define ZEK_FFT_FAMILY kFftFamilyL3
#include "fft/FftSmallComplexBody.inl"
