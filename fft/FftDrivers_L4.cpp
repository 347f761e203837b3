// Transform and product entries of the L4 family.
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4
#include "fft/FftDriversBody.inl"
