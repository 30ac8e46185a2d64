/*
 * Tests the spectral helpers: split-complex multiply-accumulate on raw arrays and on SplitComplex
 * records, a variant that writes its sum as interleaved real/imaginary pairs, and an element-wise
 * sum. Spectra are filled with linear ramps so that every bin holds distinct values. Guard cells
 * and one extra bin show that nothing is written past the given length.
 */
#include "convolution/SpectralArithmetic.h"
#include "convolution/SplitComplex.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Fills bin i with re = seed + 0.5 i and im = seed - 0.25 i. With seed 2, bin 4 holds 4 + 1i.
orvane::SplitComplex makeSpectrum(std::uint64_t n, float seed)
{
    orvane::SplitComplex s;
    s.resize(n);
    for (std::uint64_t i = 0; i < n; ++i)
    {
        s.re.data[i] = seed + 0.5f * static_cast<float>(i);
        s.im.data[i] = seed - 0.25f * static_cast<float>(i);
    }
    return s;
}
} // namespace

TEST(SpectralArithmetic, MultiplyAccumulateFollowsTheComplexProductForEveryLength)
{
    // Each spectrum holds len + 1 bins, and the extra bin is checked for being left unchanged.
    // Length 0 must change nothing.
    for (std::int32_t len : {0, 1, 2, 3, 4, 5, 8, 13})
    {
        const auto n = static_cast<std::uint64_t>(len + 1);
        auto acc = makeSpectrum(n, 1.0f);
        const auto a = makeSpectrum(n, 2.0f);
        const auto b = makeSpectrum(n, -3.0f);
        const auto before = makeSpectrum(n, 1.0f);

        orvane::complexMultiplyAccumulate(acc.re.data, acc.im.data, a.re.data, a.im.data, b.re.data, b.im.data, len);

        for (std::int32_t i = 0; i <= len; ++i)
        {
            const float ar = a.re.data[i], ai = a.im.data[i], br = b.re.data[i], bi = b.im.data[i];
            // Bin len lies past the processed range, so it must keep its value from before.
            const bool touched = i < len;
            EXPECT_FLOAT_EQ(acc.re.data[i], before.re.data[i] + (touched ? ar * br - ai * bi : 0.0f))
                << len << " " << i;
            EXPECT_FLOAT_EQ(acc.im.data[i], before.im.data[i] + (touched ? ar * bi + ai * br : 0.0f))
                << len << " " << i;
        }
    }
}

// The convolver's last product goes straight into the inverse transform's layout: the same sums, bit for bit.
TEST(SpectralArithmetic, InterleavedProductEqualsTheAccumulatedOneInterleaved)
{
    for (std::int32_t len : {1, 3, 4, 7, 8, 65})
    {
        const auto n = static_cast<std::uint64_t>(len);
        const auto acc = makeSpectrum(n, 0.3f);
        const auto a = makeSpectrum(n, 2.7f);
        const auto b = makeSpectrum(n, -1.9f);
        auto expected = makeSpectrum(n, 0.3f);
        // The record overload processes all n bins, and its output serves as the reference for the
        // interleaved form.
        orvane::complexMultiplyAccumulate(expected, a, b);

        // One spare float filled with -5 catches any write past the 2 * len interleaved values.
        std::vector<float> interleaved(2 * n + 1, -5.0f);
        orvane::complexMultiplyAddInterleaved(interleaved.data(), acc.re.data, acc.im.data, a.re.data, a.im.data,
                                              b.re.data, b.im.data, len);
        for (std::uint64_t i = 0; i < n; ++i)
        {
            // Exact equality: the interleaved form must add and multiply in the same order as the
            // split one.
            EXPECT_EQ(interleaved[2 * i], expected.re.data[i]) << len << " " << i;
            EXPECT_EQ(interleaved[2 * i + 1], expected.im.data[i]) << len << " " << i;
        }
        EXPECT_EQ(interleaved[2 * n], -5.0f) << len;
    }
}

TEST(SpectralArithmetic, RecordFormAccumulatesAndNeverClears)
{
    const auto spectrum = makeSpectrum(9, 0.5f);
    orvane::SplitComplex unit;
    unit.resize(9);
    for (int i = 0; i < 9; ++i)
        unit.re.data[i] = 1.0f;

    orvane::SplitComplex acc;
    acc.resize(9);
    // Two calls with the unit multiplier 1 + 0i must give twice the spectrum. This shows the call
    // adds into acc and does not overwrite it, and it relies on resize leaving acc at zero.
    orvane::complexMultiplyAccumulate(acc, spectrum, unit);
    orvane::complexMultiplyAccumulate(acc, spectrum, unit);

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_FLOAT_EQ(acc.re.data[i], 2.0f * spectrum.re.data[i]);
        EXPECT_FLOAT_EQ(acc.im.data[i], 2.0f * spectrum.im.data[i]);
    }
}

TEST(SpectralArithmetic, SumInPlaceUnalignedAndWithNullOperands)
{
    std::vector<float> a(12), b(12), result(12, -1.0f);
    for (std::size_t i = 0; i < 12; ++i)
    {
        a[i] = static_cast<float>(i);
        b[i] = 100.0f * static_cast<float>(i);
    }

    // Offsetting by one float makes all three pointers unaligned. Bin 3, for example, becomes 3 +
    // 300 = 303.
    orvane::sum(result.data() + 1, a.data() + 1, b.data() + 1, 7); // unaligned, one vector step and three singles
    EXPECT_EQ(result[0], -1.0f);
    for (std::size_t i = 1; i < 8; ++i)
        EXPECT_EQ(result[i], 101.0f * static_cast<float>(i));
    EXPECT_EQ(result[8], -1.0f);

    // The output aliases input a, and a[11] becomes 11 + 1100 = 1111.
    orvane::sum(a.data(), a.data(), b.data(), 12);
    EXPECT_EQ(a[11], 1111.0f);

    // A null operand and a zero count must both leave result untouched. result[0] was never
    // written by the first call, so it still holds -1.
    orvane::sum(result.data(), nullptr, b.data(), 12);
    orvane::sum(result.data(), a.data(), b.data(), 0);
    EXPECT_EQ(result[0], -1.0f);
}
