#pragma once
// A family's translation units define ZEK_FFT_SUFFIX (_L01, _L2, _L3 or _L4) before they
// include a shared body; FFT_L(name) then names that family's member.

#define ZEK_FFT_CAT2(a, b) a##b
#define ZEK_FFT_CAT(a, b) ZEK_FFT_CAT2(a, b)
#define FFT_L(name) ZEK_FFT_CAT(name, ZEK_FFT_SUFFIX)
