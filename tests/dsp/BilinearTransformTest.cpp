/*
 * Tests BilinearTransform, which maps analog transfer functions, given in ascending powers of s,
 * to digital coefficients. The closed-form low-order path is checked against the exact first-order
 * formulas, and the general instance path is checked against the closed form for orders 0 to 3 in
 * double and float. Other tests cover that an instance reuses its per-rate result, that
 * unsupported closed-form orders leave outputs untouched, and that binomial coefficients are
 * exact.
 */
#include "dsp/BilinearTransform.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// Explicit instantiation compiles every member for both float and double, including members no
// test calls.
template class orvane::BilinearTransform<float>;
template class orvane::BilinearTransform<double>;

namespace
{
// Each prototype has order + 1 coefficients in both numerator and denominator.
struct Prototype
{
    const char* name;
    int order;
    std::vector<double> numerator, denominator;
};

// Analog prototypes in ascending powers of s, cutoffs around 1-5 kHz.
std::vector<Prototype> lowOrderPrototypes()
{
    // w is 1 kHz in radians per second, about 6283.2.
    const double w = 2.0 * juce::MathConstants<double>::pi * 1000.0;
    return {
        {"constant", 0, {3.0}, {2.0}},
        {"first-order lowpass", 1, {1.0, 0.0}, {1.0, 1.0 / w}},
        {"first-order highpass", 1, {0.0, 1.0 / w}, {1.0, 1.0 / w}},
        {"second-order lowpass", 2, {w * w, 0.0, 0.0}, {w * w, w / 0.7, 1.0}},
        {"second-order bandpass", 2, {0.0, w / 2.0, 0.0}, {w * w, w / 2.0, 1.0}},
        {"third-order Butterworth", 3, {1.0, 0.0, 0.0, 0.0}, {1.0, 2.0 / w, 2.0 / (w * w), 1.0 / (w * w * w)}},
        {"third-order mixed", 3, {0.5, 1.0e-4, 2.0e-8, 1.0e-12}, {1.0, 3.0e-4, 4.0e-8, 5.0e-12}},
    };
}

// Converts the double prototypes to float for the single-precision instantiation.
template <typename T> std::vector<T> cast(const std::vector<double>& values)
{
    return std::vector<T>(values.begin(), values.end());
}
} // namespace

TEST(BilinearTransform, ClosedFormMatchesTheBilinearLowpass)
{
    constexpr double sampleRate = 48000.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * 2000.0;
    const double t = 1.0 / sampleRate;
    // H(s) = 1 / (1 + s / w). Substituting s = (2/T)(1 - z^-1)/(1 + z^-1) gives b0 = b1 = Tw / (Tw
    // + 2) and a1 = (Tw - 2) / (Tw + 2), with a0 normalised to 1. At 2 kHz and 48 kHz, Tw is about
    // 0.2618, so b0 is about 0.1157 and a1 about -0.7685.
    const std::array<double, 2> numerator{1.0, 0.0}, denominator{1.0, 1.0 / w};
    std::array<double, 2> b{}, a{};

    orvane::BilinearTransform<double>::transformLowOrder(1, numerator.data(), denominator.data(), b.data(), a.data(),
                                                         sampleRate);
    EXPECT_NEAR(b[0], t * w / (t * w + 2.0), 1.0e-15);
    EXPECT_NEAR(b[1], t * w / (t * w + 2.0), 1.0e-15);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_NEAR(a[1], (t * w - 2.0) / (t * w + 2.0), 1.0e-15);

    const std::array<double, 1> constantNumerator{3.0}, constantDenominator{2.0};
    // Order 0 is a plain gain: 3 / 2 = 1.5, with a0 = 1.
    orvane::BilinearTransform<double>::transformLowOrder(0, constantNumerator.data(), constantDenominator.data(),
                                                         b.data(), a.data(), sampleRate);
    EXPECT_EQ(b[0], 1.5);
    EXPECT_EQ(a[0], 1.0);
}

TEST(BilinearTransform, GeneralAndClosedFormsAgree)
{
    constexpr double sampleRate = 44100.0;

    for (const auto& proto : lowOrderPrototypes())
    {
        const auto size = (size_t)proto.order + 1;

        std::vector<double> closedB(size), closedA(size), generalB(size), generalA(size);
        orvane::BilinearTransform<double>::transformLowOrder(
            proto.order, proto.numerator.data(), proto.denominator.data(), closedB.data(), closedA.data(), sampleRate);
        // The general instance is constructed with the order it is then asked to transform.
        orvane::BilinearTransform<double> transform(proto.order);
        transform.transform(proto.order, proto.numerator.data(), proto.denominator.data(), generalB.data(),
                            generalA.data(), sampleRate);

        for (size_t k = 0; k < size; ++k)
        {
            // The tolerance is relative: 1e-12 times (1 + |value|).
            EXPECT_NEAR(generalB[k], closedB[k], 1.0e-12 * (1.0 + std::abs(closedB[k]))) << proto.name << " b" << k;
            EXPECT_NEAR(generalA[k], closedA[k], 1.0e-12 * (1.0 + std::abs(closedA[k]))) << proto.name << " a" << k;
        }

        // The single-precision instantiation agrees to float rounding.
        const auto numerator = cast<float>(proto.numerator), denominator = cast<float>(proto.denominator);
        std::vector<float> floatB(size), floatA(size);
        orvane::BilinearTransform<float> floatTransform(proto.order);
        floatTransform.transform(proto.order, numerator.data(), denominator.data(), floatB.data(), floatA.data(),
                                 sampleRate);
        for (size_t k = 0; k < size; ++k)
        {
            // The float results are held to 2e-4 relative to the double closed form.
            EXPECT_NEAR(floatB[k], closedB[k], 2.0e-4 * (1.0 + std::abs(closedB[k]))) << proto.name << " float b" << k;
            EXPECT_NEAR(floatA[k], closedA[k], 2.0e-4 * (1.0 + std::abs(closedA[k]))) << proto.name << " float a" << k;
        }
    }
}

TEST(BilinearTransform, MatrixIsCachedPerOrderAndSampleRate)
{
    // Index 5 is the third-order Butterworth. The instance is constructed with 4 but asked for
    // order 3.
    const auto proto = lowOrderPrototypes()[5];
    orvane::BilinearTransform<float> transform(4);
    const auto numerator = cast<float>(proto.numerator), denominator = cast<float>(proto.denominator);

    std::vector<float> first(4), firstA(4), second(4), secondA(4);
    transform.transform(3, numerator.data(), denominator.data(), first.data(), firstA.data(), 44100.0);
    // A second call at the same rate must give identical output.
    transform.transform(3, numerator.data(), denominator.data(), second.data(), secondA.data(), 44100.0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstA, secondA);

    // A new rate rebuilds: the result equals a fresh object's.
    std::vector<float> rebuilt(4), rebuiltA(4), fresh(4), freshA(4);
    // The rate changes on the same object. It must match a freshly constructed one and differ from
    // the 44.1 kHz result.
    transform.transform(3, numerator.data(), denominator.data(), rebuilt.data(), rebuiltA.data(), 96000.0);
    orvane::BilinearTransform<float>(3).transform(3, numerator.data(), denominator.data(), fresh.data(), freshA.data(),
                                                  96000.0);
    EXPECT_EQ(rebuilt, fresh);
    EXPECT_EQ(rebuiltA, freshA);
    EXPECT_NE(rebuilt, first);
}

TEST(BilinearTransform, UnsupportedClosedFormOrdersLeaveOutputsAlone)
{
    const std::array<float, 5> numerator{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, denominator{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // Orders 4 and -1 fall outside the closed form. Outputs prefilled with 7 must stay 7.
    for (int order : {4, -1})
    {
        std::array<float, 5> b, a;
        b.fill(7.0f);
        a.fill(7.0f);
        orvane::BilinearTransform<float>::transformLowOrder(order, numerator.data(), denominator.data(), b.data(),
                                                            a.data(), 48000.0);
        for (size_t k = 0; k < 5; ++k)
        {
            EXPECT_EQ(b[k], 7.0f) << "order " << order;
            EXPECT_EQ(a[k], 7.0f) << "order " << order;
        }
    }
}

TEST(BilinearTransform, BinomialCoefficientsAreExact)
{
    struct Case
    {
        int n, k, expected;
    };
    // 29 choose 14 = 77558760 still fits in an int.
    for (const auto& tc :
         std::vector<Case>{{0, 0, 1}, {7, 0, 1}, {5, 2, 10}, {6, 6, 1}, {10, 3, 120}, {29, 14, 77558760}})
        EXPECT_EQ(orvane::BilinearTransform<float>::binomial(tc.n, tc.k), tc.expected) << tc.n << " choose " << tc.k;
}
