// Complex transforms of 1 to 16 points and the complex transform tables of the L2 family.
#define ZEK_FFT_SUFFIX _L2
#define ZEK_FFT_FAMILY kFftFamilyL2
#include "fft/FftSmallComplexBody.inl"
