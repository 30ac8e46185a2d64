#pragma once

#include <cstdint>

namespace orvane
{
struct SplitComplex;

// re/im += (reA + i imA) * (reB + i imB) over len bins. The four-wide loop needs all six arrays 16-byte aligned.
void complexMultiplyAccumulate(float* re, float* im, const float* reA, const float* imA, const float* reB,
                               const float* imB, std::int32_t len) noexcept;

// result += a * b over result.size bins; a and b must be at least that long.
void complexMultiplyAccumulate(SplitComplex& result, const SplitComplex& a, const SplitComplex& b) noexcept;

// re[k] = interleaved[2k], im[k] = interleaved[2k + 1] over len bins.
void deinterleave(float* re, float* im, const float* interleaved, std::int32_t len) noexcept;

// interleaved bin k = acc[k] + a[k] * b[k] over len bins: the sums complexMultiplyAccumulate forms, written in the
// interleaved layout of AudioFFT's spectra. The four-wide loop needs all six split arrays 16-byte aligned.
void complexMultiplyAddInterleaved(float* interleaved, const float* accRe, const float* accIm, const float* reA,
                                   const float* imA, const float* reB, const float* imB, std::int32_t len) noexcept;

// result = a + b; result may be a or b. Nothing is written when a or b is null.
void sum(float* result, const float* a, const float* b, std::int32_t len) noexcept;
} // namespace orvane
