/*
 * Complex arithmetic on half spectra held as separate real and imaginary arrays, plus conversion
 * to and from the interleaved re/im pairs of an FFT buffer. Each routine runs a four-bin SSE loop
 * over as many whole groups of four as fit, then a scalar loop over the remaining bins; without
 * SSE the scalar loop does them all. The two multiply routines share productAt and use aligned
 * loads on the split arrays, while deinterleave, the interleaved stores and sum use unaligned
 * ones.
 */
#include "convolution/SpectralArithmetic.h"

#include "convolution/SplitComplex.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
// _M_X64 covers MSVC, which does not define __SSE__ but always has SSE on x64.
#define ORVANE_SPECTRAL_SSE 1
#else
#define ORVANE_SPECTRAL_SSE 0
#endif

namespace orvane
{
#if ORVANE_SPECTRAL_SSE
namespace
{
struct ProductSse
{
    __m128 re, im;
};

// (reA + i imA) * (reB + i imB) for the four bins from i, rounded as the scalar loops round.
ProductSse productAt(const float* reA, const float* imA, const float* reB, const float* imB, std::int32_t i) noexcept
{
    const __m128 ar = _mm_load_ps(reA + i);
    const __m128 ai = _mm_load_ps(imA + i);
    const __m128 br = _mm_load_ps(reB + i);
    const __m128 bi = _mm_load_ps(imB + i);
    return {_mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi)), _mm_add_ps(_mm_mul_ps(ar, bi), _mm_mul_ps(ai, br))};
}
} // namespace
#endif

void complexMultiplyAccumulate(float* re, float* im, const float* reA, const float* imA, const float* reB,
                               const float* imB, std::int32_t len) noexcept
{
    if (len <= 0)
        return;

    // len & ~3 rounds down to a multiple of four: len = 13 gives 12, so the SSE loop covers bins 0
    // to 11 and the scalar loop bin 12.
    const std::int32_t len4 = len & ~3;
    std::int32_t i = 0;

#if ORVANE_SPECTRAL_SSE
    for (; i < len4; i += 4)
    {
        const auto product = productAt(reA, imA, reB, imB, i);
        _mm_store_ps(re + i, _mm_add_ps(_mm_load_ps(re + i), product.re));
        _mm_store_ps(im + i, _mm_add_ps(_mm_load_ps(im + i), product.im));
    }
#endif

    // Also handles every bin when SSE is off, as i is still 0.
    for (; i < len; ++i)
    {
        re[i] += reA[i] * reB[i] - imA[i] * imB[i];
        im[i] += reA[i] * imB[i] + imA[i] * reB[i];
    }
}

void complexMultiplyAccumulate(SplitComplex& result, const SplitComplex& a, const SplitComplex& b) noexcept
{
    complexMultiplyAccumulate(result.re.data, result.im.data, a.re.data, a.im.data, b.re.data, b.im.data,
                              static_cast<std::int32_t>(result.size));
}

void deinterleave(float* re, float* im, const float* interleaved, std::int32_t len) noexcept
{
    std::int32_t i = 0;

#if ORVANE_SPECTRAL_SSE
    for (; i + 4 <= len; i += 4)
    {
        const __m128 low = _mm_loadu_ps(interleaved + 2 * i);      // re0 im0 re1 im1
        const __m128 high = _mm_loadu_ps(interleaved + 2 * i + 4); // re2 im2 re3 im3
        // Four bins take eight floats; the shuffles gather the even lanes (reals) and the odd
        // lanes (imaginaries) of both loads.
        _mm_storeu_ps(re + i, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(im + i, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif

    for (; i < len; ++i)
    {
        re[i] = interleaved[2 * i];
        im[i] = interleaved[2 * i + 1];
    }
}

void complexMultiplyAddInterleaved(float* interleaved, const float* accRe, const float* accIm, const float* reA,
                                   const float* imA, const float* reB, const float* imB, std::int32_t len) noexcept
{
    std::int32_t i = 0;

#if ORVANE_SPECTRAL_SSE
    for (; i + 4 <= len; i += 4)
    {
        const auto product = productAt(reA, imA, reB, imB, i);
        const __m128 r = _mm_add_ps(_mm_load_ps(accRe + i), product.re);
        const __m128 m = _mm_add_ps(_mm_load_ps(accIm + i), product.im);
        // unpacklo yields r0 m0 r1 m1 and unpackhi r2 m2 r3 m3, which restores the interleaved
        // pairs.
        _mm_storeu_ps(interleaved + 2 * i, _mm_unpacklo_ps(r, m));
        _mm_storeu_ps(interleaved + 2 * i + 4, _mm_unpackhi_ps(r, m));
    }
#endif

    for (; i < len; ++i)
    {
        // The product is formed before the accumulator is added, the same order as in the SSE
        // loop, so both loops round alike.
        interleaved[2 * i] = accRe[i] + (reA[i] * reB[i] - imA[i] * imB[i]);
        interleaved[2 * i + 1] = accIm[i] + (reA[i] * imB[i] + imA[i] * reB[i]);
    }
}

void sum(float* result, const float* a, const float* b, std::int32_t len) noexcept
{
    if (a == nullptr || b == nullptr || len <= 0)
        return;

    const std::int32_t len4 = len & ~3;
    std::int32_t i = 0;

#if ORVANE_SPECTRAL_SSE
    // Unaligned loads and stores, and each lane is read before it is written, which is why result
    // may share storage with a or b.
    for (; i < len4; i += 4)
        _mm_storeu_ps(result + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
#endif

    for (; i < len; ++i)
        result[i] = a[i] + b[i];
}
} // namespace orvane
