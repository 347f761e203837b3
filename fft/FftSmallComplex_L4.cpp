// Complex transforms of 1 to 8 points and the complex transform tables of the L4 family;
// its 16-, 32- and 64-point members are in FftComplexWide_L4.cpp.
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4
#define ZEK_FFT_WIDE_COMPLEX
#include "fft/FftSmallComplexBody.inl"
