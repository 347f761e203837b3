// Complex transforms of 1 to 16 points and the complex transform tables of the L01 family.
#define ZEK_FFT_SUFFIX _L01
#define ZEK_FFT_FAMILY kFftFamilyL01
#include "fft/FftSmallComplexBody.inl"
