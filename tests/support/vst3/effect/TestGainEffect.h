#pragma once
// What the test effect module (TestGainEffect.cpp, built from the SDK layer alone) is, for
// the tests that load it: one audio effect class "Test Gain" with a main input and output
// bus (stereo by default; mono and stereo accepted, the same on both sides), 32- and
// 64-bit samples, one parameter "Gain" (plain gain = 2 x normalised value, text with three
// decimals, e.g. "1.000"), and a fixed latency: output(n) = input(n - latency) x gain at
// input(n - latency). Gain changes from the input parameter queues take effect at their
// sample offsets; points of a call with 0 samples apply at once.

#include <cstdint>

namespace zek::test::gaineffect {

inline constexpr const char* kClassName = "Test Gain";
inline constexpr const char* kVendor = "Quenlar Test";
inline constexpr const char* kSubCategories = "Fx";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr uint8_t kClassId[16] = {0x5A, 0x7E, 0x3C, 0x21, 0x9B, 0x4D, 0x4F, 0x60,
                                         0x8E, 0x12, 0x7D, 0x3B, 0x6A, 0x9C, 0x0F, 0x45};
inline constexpr const char* kClassIdText = "5A7E3C21-9B4D-4F60-8E12-7D3B6A9C0F45";

inline constexpr uint32_t kGainTag = 0;
inline constexpr const char* kGainTitle = "Gain";
inline constexpr const char* kGainUnits = "x";
inline constexpr double kGainDefault = 0.5; // normalised: a gain of 1

inline constexpr uint32_t kLatencySamples = 100;
inline constexpr uint32_t kTailSamples = 16;

} // namespace zek::test::gaineffect
