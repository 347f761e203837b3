// Transform and product entries of the L01 family.
#define ZEK_FFT_SUFFIX _L01
#define ZEK_FFT_FAMILY kFftFamilyL01
#include "fft/FftDriversBody.inl"
