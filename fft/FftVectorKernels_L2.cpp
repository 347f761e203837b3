// Memory kernels of the L2 family.
#define ZEK_FFT_SUFFIX _L2
#include "fft/FftScaleZeroSse.inl"
#include "fft/FftCopyMergeSse.inl"
