// Middle-order complex transform of the L2 family.
#define ZEK_FFT_SUFFIX _L2
#define ZEK_FFT_FAMILY kFftFamilyL2
#include "fft/FftMiddleSse.inl"
