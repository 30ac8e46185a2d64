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

// -cos(x) for 0 <= x <= 2 pi, absolute error below 1e-15: the argument is folded into [0, pi / 4], where Cephes'
// sine and cosine polynomials take over.
inline __m128d negatedCos(__m128d x) noexcept
{
    const __m128d pi = _mm_set1_pd(3.14159265358979323846);
    const __m128d halfPi = _mm_set1_pd(1.57079632679489661923);
    const __m128d signMask = _mm_set1_pd(-0.0);

    // -cos(x) = cos(x - pi) = cos(y), y in [0, pi]; cos(y) = -cos(pi - y) above pi / 2.
    const __m128d y = _mm_andnot_pd(signMask, _mm_sub_pd(x, pi));
    const __m128d upperHalf = _mm_cmpgt_pd(y, halfPi);
    const __m128d w = select(upperHalf, _mm_sub_pd(pi, y), y);
    const __m128d sign = _mm_and_pd(upperHalf, signMask);

    // cos(w) = sin(pi / 2 - w) above pi / 4.
    const __m128d useSine = _mm_cmpgt_pd(w, _mm_set1_pd(0.78539816339744830962));
    const __m128d v = select(useSine, _mm_sub_pd(halfPi, w), w);
    const __m128d z = _mm_mul_pd(v, v);

    __m128d sp = _mm_set1_pd(1.58962301576546568060e-10);
    sp = _mm_add_pd(_mm_mul_pd(sp, z), _mm_set1_pd(-2.50507477628578072866e-8));
    sp = _mm_add_pd(_mm_mul_pd(sp, z), _mm_set1_pd(2.75573136213857245213e-6));
    sp = _mm_add_pd(_mm_mul_pd(sp, z), _mm_set1_pd(-1.98412698295895385996e-4));
    sp = _mm_add_pd(_mm_mul_pd(sp, z), _mm_set1_pd(8.33333333332211858878e-3));
    sp = _mm_add_pd(_mm_mul_pd(sp, z), _mm_set1_pd(-1.66666666666666307295e-1));
    const __m128d sine = _mm_add_pd(v, _mm_mul_pd(_mm_mul_pd(v, z), sp));

    __m128d cp = _mm_set1_pd(-1.13585365213876817300e-11);
    cp = _mm_add_pd(_mm_mul_pd(cp, z), _mm_set1_pd(2.08757008419747316778e-9));
    cp = _mm_add_pd(_mm_mul_pd(cp, z), _mm_set1_pd(-2.75573141792967388112e-7));
    cp = _mm_add_pd(_mm_mul_pd(cp, z), _mm_set1_pd(2.48015872888517045348e-5));
    cp = _mm_add_pd(_mm_mul_pd(cp, z), _mm_set1_pd(-1.38888888888730564116e-3));
    cp = _mm_add_pd(_mm_mul_pd(cp, z), _mm_set1_pd(4.16666666666665929218e-2));
    const __m128d cosine =
        _mm_add_pd(_mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.5), z)), _mm_mul_pd(_mm_mul_pd(z, z), cp));

    return _mm_xor_pd(select(useSine, sine, cosine), sign);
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

// exp(x) for -87 <= x <= 88, within two units in the last place of float: x = n ln 2 + r with |r| <= ln 2 / 2 (ln 2
// split in two so that n ln 2 is exact), a polynomial for exp(r), and n added to the exponent.
inline __m128 exp(__m128 x) noexcept
{
    const __m128 n = _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.44269504088896341f))));
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f)));
    r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(-2.12194440e-4f)));

    __m128 p = _mm_set1_ps(1.9875691500e-4f);
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.3981999507e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(8.3334519073e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(4.1665795894e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.6666665459e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(5.0000001201e-1f));
    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, _mm_mul_ps(r, r)), r), _mm_set1_ps(1.0f));

    const __m128i scale = _mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(n), _mm_set1_epi32(127)), 23);
    return _mm_mul_ps(y, _mm_castsi128_ps(scale));
}

// tanh(x) for any x, within two units in the last place of float: an odd polynomial below |x| = 0.625,
// 1 - 2 / (exp(2 |x|) + 1) above; from |x| = 10 on the result rounds to 1.
inline __m128 tanh(__m128 x) noexcept
{
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(x, signMask);
    const __m128 a = _mm_min_ps(_mm_andnot_ps(signMask, x), _mm_set1_ps(10.0f));

    const __m128 z = _mm_mul_ps(a, a);
    __m128 p = _mm_set1_ps(-5.70498872745e-3f);
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(2.06390887954e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-5.37397155531e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(1.33314422036e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), _mm_set1_ps(-3.33332819422e-1f));
    const __m128 small = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, z), a), a);

    const __m128 e = exp(_mm_add_ps(a, a));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 large = _mm_sub_ps(one, _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e, one)));

    return _mm_or_ps(select(_mm_cmplt_ps(a, _mm_set1_ps(0.625f)), small, large), sign);
}

// erf(x) for any x, within two units in the last place of float: x P(x^2) below |x| = 1; above,
// 1 - exp(-x^2) Q(t) with t = 2 / (2 + |x|), Q a fit of erfc(x) exp(x^2); from |x| = 3.95 on the result rounds to 1.
inline __m128 erf(__m128 x) noexcept
{
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(x, signMask);
    const __m128 a = _mm_min_ps(_mm_andnot_ps(signMask, x), _mm_set1_ps(3.95f));
    const __m128 z = _mm_mul_ps(a, a);

    // Below 1 the polynomial runs in double, so the product rounds once.
    auto smallHalf = [](__m128d ad) noexcept
    {
        const __m128d zd = _mm_mul_pd(ad, ad);
        __m128d p = _mm_set1_pd(-9.66704457149e-6);
        p = _mm_add_pd(_mm_mul_pd(p, zd), _mm_set1_pd(1.12659590256e-4));
        p = _mm_add_pd(_mm_mul_pd(p, zd), _mm_set1_pd(-8.48408040554e-4));
        p = _mm_add_pd(_mm_mul_pd(p, zd), _mm_set1_pd(5.22103180786e-3));
        p = _mm_add_pd(_mm_mul_pd(p, zd), _mm_set1_pd(-2.68654307277e-2));
        p = _mm_add_pd(_mm_mul_pd(p, zd), _mm_set1_pd(1.12837824952e-1));
        p = _mm_add_pd(_mm_mul_pd(p, zd), _mm_set1_pd(-3.7612638468e-1));
        p = _mm_add_pd(_mm_mul_pd(p, zd), _mm_set1_pd(1.12837916706));
        return _mm_mul_pd(ad, p);
    };
    const __m128 small = toFloats(smallHalf(lowHalf(a)), smallHalf(highHalf(a)));

    const __m128 t = _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(_mm_set1_ps(2.0f), a));
    __m128 q = _mm_set1_ps(1.21070139299e-1f);
    q = _mm_add_ps(_mm_mul_ps(q, t), _mm_set1_ps(-4.77313072449e-1f));
    q = _mm_add_ps(_mm_mul_ps(q, t), _mm_set1_ps(5.72477289704e-1f));
    q = _mm_add_ps(_mm_mul_ps(q, t), _mm_set1_ps(-1.11235919225e-1f));
    q = _mm_add_ps(_mm_mul_ps(q, t), _mm_set1_ps(3.51548636996e-1f));
    q = _mm_add_ps(_mm_mul_ps(q, t), _mm_set1_ps(2.58595874872e-1f));
    q = _mm_add_ps(_mm_mul_ps(q, t), _mm_set1_ps(2.85087303595e-1f));
    q = _mm_add_ps(_mm_mul_ps(q, t), _mm_set1_ps(-1.66037937892e-4f));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 tail = _mm_mul_ps(exp(_mm_xor_ps(z, signMask)), q);
    const __m128 large = select(_mm_cmplt_ps(a, _mm_set1_ps(3.95f)), _mm_sub_ps(one, tail), one);

    return _mm_or_ps(select(_mm_cmplt_ps(a, one), small, large), sign);
}
} // namespace orvane::simd
