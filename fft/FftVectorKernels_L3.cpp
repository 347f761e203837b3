// Memory kernels of the L3 family.
#define ZEK_FFT_SUFFIX _L3
#define ZEK_FFT_FAMILY kFftFamilyL3
#include "fft/FftScaleZeroSse.inl"
#include "fft/FftCopyMergeSse.inl"
