#pragma once

#include <emmintrin.h>

// Four-lane (SSE2) forms of the few transcendental functions the per-sample line code needs, each accurate to float
// rounding over the stated range, so that a vectorised path renders what the scalar std:: calls would.
namespace orvane::simd
{
// Lanes where mask is set take a, the others b.
inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128d select(__m128d mask, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// Two doubles of each half of a float vector, and back.
inline __m128d lowHalf(__m128 x) noexcept
{
    return _mm_cvtps_pd(x);
}
inline __m128d highHalf(__m128 x) noexcept
{
    return _mm_cvtps_pd(_mm_movehl_ps(x, x));
}
inline __m128 toFloats(__m128d low, __m128d high) noexcept
{
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// tan(x) for 0 <= x < pi / 2, relative error below 1e-15: a rational approximation on [0, pi / 4], reflected through
// tan(x) = 1 / tan(pi / 2 - x) above.
inline __m128d tan(__m128d x) noexcept
{
    const __m128d reflected = _mm_cmpgt_pd(x, _mm_set1_pd(0.78539816339744830962));
    const __m128d r = select(reflected, _mm_sub_pd(_mm_set1_pd(1.57079632679489661923), x), x);
    const __m128d z = _mm_mul_pd(r, r);

    __m128d p = _mm_set1_pd(-1.30936939181383777646e4);
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(1.15351664838587416140e6));
    p = _mm_add_pd(_mm_mul_pd(p, z), _mm_set1_pd(-1.79565251976484877988e7));

    __m128d q = _mm_add_pd(z, _mm_set1_pd(1.36812963470692954678e4));
    q = _mm_add_pd(_mm_mul_pd(q, z), _mm_set1_pd(-1.32089234440210967447e6));
    q = _mm_add_pd(_mm_mul_pd(q, z), _mm_set1_pd(2.50083801823357915839e7));
    q = _mm_add_pd(_mm_mul_pd(q, z), _mm_set1_pd(-5.38695755929454629881e7));

    // tan(r) = r (q + z p) / q; the reflection takes the reciprocal, so one division serves both.
    const __m128d numerator = _mm_mul_pd(r, _mm_add_pd(q, _mm_mul_pd(z, p)));
    return _mm_div_pd(select(reflected, q, numerator), select(reflected, numerator, q));
}

// atan(x) for any finite x, within three units in the last place of float: the argument is folded into
// |x| <= tan(pi / 8) around 0, pi / 4 or pi / 2, where an odd polynomial takes over.
inline __m128 atan(__m128 x) noexcept
{
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(x, signMask);
    const __m128 a = _mm_andnot_ps(signMask, x);

    const __m128 above = _mm_cmpgt_ps(a, _mm_set1_ps(2.414213562373095f));   // tan(3 pi / 8)
    const __m128 middle = _mm_cmpgt_ps(a, _mm_set1_ps(0.4142135623730950f)); // tan(pi / 8)
    const __m128 one = _mm_set1_ps(1.0f);

    // -1 / a above, (a - 1) / (a + 1) in the middle, a / 1 below: one division.
    const __m128 numerator = select(above, _mm_set1_ps(-1.0f), select(middle, _mm_sub_ps(a, one), a));
    const __m128 denominator = select(above, a, select(middle, _mm_add_ps(a, one), one));
    const __m128 folded = _mm_div_ps(numerator, denominator);
    __m128 offset = _mm_and_ps(middle, _mm_set1_ps(0.78539816339744830962f));
    offset = select(above, _mm_set1_ps(1.57079632679489661923f), offset);

    const __m128 z = _mm_mul_ps(folded, folded);
    __m128 p = _mm_set1_ps(8.05374449538e-2f);
    p = _mm_sub_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.38776856032e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.99777106478e-1f));
    p = _mm_sub_ps(_mm_mul_ps(p, z), _mm_set1_ps(3.33329491539e-1f));
    const __m128 y = _mm_add_ps(offset, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), folded), folded));
    return _mm_xor_ps(y, sign);
}
} // namespace orvane::simd
