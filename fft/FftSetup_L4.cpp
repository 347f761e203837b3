// Size query, set-up and table builders of the L4 family.
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4
#include "fft/FftSetupBody.inl"
