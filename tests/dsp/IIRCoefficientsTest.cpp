/*
 * Tests IIRCoefficients in float and double. The tests check each maker's magnitude and phase at
 * chosen probe frequencies, normalisation by a0 in every constructor, exact copies across
 * different orders, default Q and the low-frequency limit, array queries against single ones,
 * analog-prototype setters against the prewarped makers, a fourth-order prototype, and sets that
 * make no allocation. The helpers read the numerator as order + 1 values and the denominator as
 * order values, since a0 is normalised to 1 and not stored.
 */
#include "dsp/IIRCoefficients.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// Explicit instantiation compiles every member for both element types.
template class orvane::IIRCoefficients<float>;
template class orvane::IIRCoefficients<double>;

namespace
{
using Coefficients = orvane::IIRCoefficients<float>;

constexpr double kSampleRate = 48000.0;
constexpr double kNyquist = kSampleRate / 2.0;
constexpr double kPi = juce::MathConstants<double>::pi;
// A NaN phase marks a case where only the magnitude is checked, which the loop detects with isnan.
constexpr double kNoPhase = std::numeric_limits<double>::quiet_NaN();
constexpr float kButterworthQ = 0.70710677f;

// make returns fresh coefficients for each case. frequency is in Hz at kSampleRate.
struct ResponseCase
{
    const char* name;
    std::function<Coefficients()> make;
    double frequency;
    double magnitude;
    double phase;      // radians; NaN when not checked
    // At ±π the sign of the phase is not meaningful, so only its absolute value is compared.
    bool phaseModulus; // compare |phase| (for +-pi)
};

std::vector<float> numeratorOf(const Coefficients& c)
{
    // The numerator holds order + 1 coefficients, b0 to bN.
    return {c.getNumerator(), c.getNumerator() + c.getFilterOrder() + 1};
}

std::vector<float> denominatorOf(const Coefficients& c)
{
    // The denominator holds a1 to aN only, order values, because a0 has been divided out.
    return {c.getDenominator(), c.getDenominator() + c.getFilterOrder()};
}

void expectSameCoefficients(const Coefficients& a, const Coefficients& b, const std::string& what)
{
    EXPECT_EQ(a.getFilterOrder(), b.getFilterOrder()) << what;
    EXPECT_EQ(numeratorOf(a), numeratorOf(b)) << what;
    EXPECT_EQ(denominatorOf(a), denominatorOf(b)) << what;
}
} // namespace

TEST(IIRCoefficients, MakersHaveTheirMagnitudeAndPhase)
{
    // 1/√2, the -3 dB magnitude.
    const double r2 = std::sqrt(0.5);
    // The first-order shelves with gain 2 reach 4 on the shelved side, and gain 0 or -1 give
    // unity. The biquad shelves with gain 2 reach 2. The tilt with gain 4 gives 0.25 at 0 Hz and 4
    // at Nyquist.
    const std::vector<ResponseCase> cases{
        {"first-order lowpass at cutoff", [] { return Coefficients::makeFirstOrderLowPass(kSampleRate, 1000.0f); },
         1000.0, r2, -kPi / 4.0, false},
        {"first-order lowpass at 0 Hz", [] { return Coefficients::makeFirstOrderLowPass(kSampleRate, 1000.0f); }, 0.0,
         1.0, 0.0, false},
        {"first-order highpass at cutoff", [] { return Coefficients::makeFirstOrderHighPass(kSampleRate, 1000.0f); },
         1000.0, r2, kPi / 4.0, false},
        {"first-order highpass at Nyquist", [] { return Coefficients::makeFirstOrderHighPass(kSampleRate, 1000.0f); },
         kNyquist, 1.0, kNoPhase, false},
        {"first-order allpass at cutoff", [] { return Coefficients::makeFirstOrderAllPass(kSampleRate, 1000.0f); },
         1000.0, 1.0, -kPi / 2.0, false},
        {"first-order allpass at 7 kHz", [] { return Coefficients::makeFirstOrderAllPass(kSampleRate, 1000.0f); },
         7000.0, 1.0, kNoPhase, false},
        {"first-order low shelf at 0 Hz",
         [] { return Coefficients::makeFirstOrderLowShelf(kSampleRate, 1000.0f, 2.0f); }, 0.0, 4.0, 0.0, false},
        {"first-order low shelf at Nyquist",
         [] { return Coefficients::makeFirstOrderLowShelf(kSampleRate, 1000.0f, 2.0f); }, kNyquist, 1.0, kPi, true},
        {"first-order high shelf at 0 Hz",
         [] { return Coefficients::makeFirstOrderHighShelf(kSampleRate, 1000.0f, 2.0f); }, 0.0, 1.0, 0.0, false},
        {"first-order high shelf at Nyquist",
         [] { return Coefficients::makeFirstOrderHighShelf(kSampleRate, 1000.0f, 2.0f); }, kNyquist, 4.0, kPi, true},
        {"first-order low shelf, gain 0, is the identity",
         [] { return Coefficients::makeFirstOrderLowShelf(kSampleRate, 1000.0f, 0.0f); }, 5000.0, 1.0, 0.0, false},
        {"first-order high shelf, gain -1, is the identity",
         [] { return Coefficients::makeFirstOrderHighShelf(kSampleRate, 1000.0f, -1.0f); }, 5000.0, 1.0, 0.0, false},
        {"lowpass at cutoff", [] { return Coefficients::makeLowPass(kSampleRate, 1000.0f); }, 1000.0, r2, -kPi / 2.0,
         false},
        {"lowpass Q 4 peaks at Q", [] { return Coefficients::makeLowPass(kSampleRate, 1000.0f, 4.0f); }, 1000.0, 4.0,
         -kPi / 2.0, false},
        {"lowpass at Nyquist", [] { return Coefficients::makeLowPass(kSampleRate, 1000.0f); }, kNyquist, 0.0, kNoPhase,
         false},
        {"highpass at cutoff", [] { return Coefficients::makeHighPass(kSampleRate, 1000.0f); }, 1000.0, r2, kPi / 2.0,
         false},
        {"highpass at 0 Hz", [] { return Coefficients::makeHighPass(kSampleRate, 1000.0f); }, 0.0, 0.0, kNoPhase,
         false},
        {"bandpass at centre", [] { return Coefficients::makeBandPass(kSampleRate, 1000.0f, 3.0f); }, 1000.0, 1.0, 0.0,
         false},
        {"bandpass at 0 Hz", [] { return Coefficients::makeBandPass(kSampleRate, 1000.0f, 3.0f); }, 0.0, 0.0, kNoPhase,
         false},
        {"notch at centre", [] { return Coefficients::makeNotch(kSampleRate, 1000.0f, 2.0f); }, 1000.0, 0.0, kNoPhase,
         false},
        {"notch at 0 Hz", [] { return Coefficients::makeNotch(kSampleRate, 1000.0f, 2.0f); }, 0.0, 1.0, 0.0, false},
        {"notch at Nyquist", [] { return Coefficients::makeNotch(kSampleRate, 1000.0f, 2.0f); }, kNyquist, 1.0,
         kNoPhase, false},
        {"allpass at centre", [] { return Coefficients::makeAllPass(kSampleRate, 1000.0f, 2.0f); }, 1000.0, 1.0, kPi,
         true},
        {"allpass at 300 Hz", [] { return Coefficients::makeAllPass(kSampleRate, 1000.0f, 2.0f); }, 300.0, 1.0,
         kNoPhase, false},
        {"allpass at 0 Hz", [] { return Coefficients::makeAllPass(kSampleRate, 1000.0f, 2.0f); }, 0.0, 1.0, 0.0, false},
        {"low shelf at 0 Hz", [] { return Coefficients::makeLowShelf(kSampleRate, 1000.0f, kButterworthQ, 2.0f); }, 0.0,
         2.0, 0.0, false},
        {"low shelf at Nyquist", [] { return Coefficients::makeLowShelf(kSampleRate, 1000.0f, kButterworthQ, 2.0f); },
         kNyquist, 1.0, kNoPhase, false},
        {"high shelf at 0 Hz", [] { return Coefficients::makeHighShelf(kSampleRate, 1000.0f, kButterworthQ, 2.0f); },
         0.0, 1.0, 0.0, false},
        {"high shelf at Nyquist", [] { return Coefficients::makeHighShelf(kSampleRate, 1000.0f, kButterworthQ, 2.0f); },
         kNyquist, 2.0, kNoPhase, false},
        {"peak at centre", [] { return Coefficients::makePeakFilter(kSampleRate, 1000.0f, 1.0f, 4.0f); }, 1000.0, 4.0,
         0.0, false},
        {"peak cut at centre", [] { return Coefficients::makePeakFilter(kSampleRate, 1000.0f, 1.0f, 0.25f); }, 1000.0,
         0.25, 0.0, false},
        {"peak at 0 Hz", [] { return Coefficients::makePeakFilter(kSampleRate, 1000.0f, 1.0f, 4.0f); }, 0.0, 1.0,
         kNoPhase, false},
        {"tilt at 0 Hz", [] { return Coefficients::makeTilt(kSampleRate, 1000.0f, kButterworthQ, 4.0f); }, 0.0, 0.25,
         0.0, false},
        {"tilt at Nyquist", [] { return Coefficients::makeTilt(kSampleRate, 3000.0f, kButterworthQ, 4.0f); }, kNyquist,
         4.0, kNoPhase, false},
    };

    for (const auto& tc : cases)
    {
        const auto coefficients = tc.make();
        // The magnitude tolerance scales with the expected value: for magnitude 4 it is 1e-3.
        EXPECT_NEAR(coefficients.getMagnitudeForFrequency(tc.frequency, kSampleRate), tc.magnitude,
                    2.0e-4 * (1.0 + tc.magnitude))
            << tc.name;

        if (!std::isnan(tc.phase))
        {
            const double phase = coefficients.getPhaseForFrequency(tc.frequency, kSampleRate);
            // Phase is held to 1e-3 radians.
            EXPECT_NEAR(tc.phaseModulus ? std::abs(phase) : phase, tc.phase, 1.0e-3) << tc.name;
        }
    }
}

TEST(IIRCoefficients, VeryLowShelfKeepsItsGainsInDoublePrecision)
{
    // 3 Hz at 44.1 kHz: 1 + a1 + a2 is about 3e-7, below what single-precision coefficients resolve, so only the
    // double instantiation holds the 0 Hz gain; both keep unity at Nyquist and stay stable.
    const auto shelf = orvane::IIRCoefficients<double>::makeLowShelf(44100.0, 3.0, 0.1, 0.5011872);
    // The double shelf keeps the 0 Hz gain, which the float one cannot.
    EXPECT_NEAR(shelf.getMagnitudeForFrequency(0.0, 44100.0), 0.5011872, 1.0e-6);
    EXPECT_NEAR(shelf.getMagnitudeForFrequency(22050.0, 44100.0), 1.0, 1.0e-6);

    const auto floatShelf = Coefficients::makeLowShelf(44100.0, 3.0f, 0.1f, 0.5011872f);
    EXPECT_NEAR(floatShelf.getMagnitudeForFrequency(22050.0, 44100.0), 1.0, 1.0e-6);
    // The float shelf is checked only for stability. With a1 = getDenominator()[0] and a2 =
    // getDenominator()[1], the triangle conditions are a2 < 1 and |a1| < 1 + a2.
    EXPECT_LT(floatShelf.getDenominator()[1], 1.0f);
    EXPECT_LT(std::abs(floatShelf.getDenominator()[0]), 1.0f + floatShelf.getDenominator()[1]);
}

TEST(IIRCoefficients, ConstructorsNormaliseByA0)
{
    // Arguments are b0, b1, a0, a1. Dividing by a0 = 2 gives b = {1, 2} and a1 = 0.5.
    const Coefficients first(2.0f, 4.0f, 2.0f, 1.0f);
    EXPECT_EQ(numeratorOf(first), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(denominatorOf(first), (std::vector<float>{0.5f}));

    // Arguments are b0, b1, b2, a0, a1, a2. Dividing by a0 = 4 gives b = {0.5, 1, 0.5} and a =
    // {0.5, 0.25}.
    const Coefficients second(2.0f, 4.0f, 2.0f, 4.0f, 2.0f, 1.0f);
    EXPECT_EQ(numeratorOf(second), (std::vector<float>{0.5f, 1.0f, 0.5f}));
    EXPECT_EQ(denominatorOf(second), (std::vector<float>{0.5f, 0.25f}));

    // Dividing by a0 = 2 gives b = {0.5, 1, 1.5, 2} and a = {0.5, 0.25, 0.125}.
    const Coefficients third(1.0f, 2.0f, 3.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f);
    EXPECT_EQ(numeratorOf(third), (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f}));
    EXPECT_EQ(denominatorOf(third), (std::vector<float>{0.5f, 0.25f, 0.125f}));

    const std::vector<float> b{2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f}, a{4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // The pointer constructor takes the order and divides by a0 = 4: b5 becomes 0.5 and a5 becomes
    // 0.25.
    const Coefficients fifth(b.data(), a.data(), 5);
    EXPECT_EQ(fifth.getFilterOrder(), 5);
    EXPECT_EQ(numeratorOf(fifth), (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(denominatorOf(fifth), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.25f}));

    // A default set has order 0 and a single zero numerator, so its magnitude is 0 at every
    // frequency.
    const Coefficients zero;
    EXPECT_EQ(zero.getFilterOrder(), 0);
    EXPECT_EQ(numeratorOf(zero), (std::vector<float>{0.0f}));
    for (double f : {0.0, 1000.0, kNyquist})
        EXPECT_EQ(zero.getMagnitudeForFrequency(f, kSampleRate), 0.0);
}

TEST(IIRCoefficients, CopiesAreExact)
{
    for (int order : {2, 5})
    {
        // a0 = 1.3 makes normalisation round, so an inexact copy would show.
        const std::vector<float> b{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, a{1.3f, 0.7f, 0.3f, 0.1f, 0.05f, 0.01f};
        const Coefficients original(b.data(), a.data(), order);
        Coefficients copy(original);
        // assigned starts as a second-order lowpass, so assigning over it must also carry the
        // order across, including order 5.
        Coefficients assigned = Coefficients::makeLowPass(kSampleRate, 500.0f);
        assigned = copy;
        copy = assigned;
        expectSameCoefficients(copy, original, "order " + std::to_string(order));
        expectSameCoefficients(assigned, original, "order " + std::to_string(order));
    }
}

TEST(IIRCoefficients, DefaultQAndLowFrequencyLimits)
{
    using Maker = Coefficients (*)(double, float);
    using MakerWithQ = Coefficients (*)(double, float, float);
    // Each maker without Q must equal the same maker with Q = 0.70710677 exactly.
    const std::vector<std::pair<Maker, MakerWithQ>> passStop{
        {&Coefficients::makeLowPass, &Coefficients::makeLowPass},
        {&Coefficients::makeHighPass, &Coefficients::makeHighPass},
        {&Coefficients::makeBandPass, &Coefficients::makeBandPass},
        {&Coefficients::makeNotch, &Coefficients::makeNotch},
        {&Coefficients::makeAllPass, &Coefficients::makeAllPass},
    };
    for (size_t i = 0; i < passStop.size(); ++i)
        expectSameCoefficients(passStop[i].first(kSampleRate, 800.0f),
                               passStop[i].second(kSampleRate, 800.0f, 0.70710677f), "maker " + std::to_string(i));

    using GainMaker = Coefficients (*)(double, float, float, float);
    const std::vector<GainMaker> gainMakers{&Coefficients::makeLowShelf, &Coefficients::makeHighShelf,
                                            &Coefficients::makePeakFilter, &Coefficients::makeTilt};
    // Cutoffs of 0.5 Hz and 2 Hz give identical coefficients for every gain maker, so frequencies
    // this low are raised to one common floor.
    for (size_t i = 0; i < gainMakers.size(); ++i)
        expectSameCoefficients(gainMakers[i](kSampleRate, 0.5f, 0.7f, 2.0f),
                               gainMakers[i](kSampleRate, 2.0f, 0.7f, 2.0f), "gain maker " + std::to_string(i));
}

TEST(IIRCoefficients, ArrayQueriesMatchSingleOnes)
{
    const auto coefficients = Coefficients::makePeakFilter(kSampleRate, 2000.0f, 2.0f, 3.0f);
    const std::vector<double> frequencies{50.0, 2000.0, 9000.0};
    std::vector<double> magnitudes(3, -1.0), phases(3, -1.0);

    // Count 0 must leave the -1 prefill untouched.
    coefficients.getMagnitudeForFrequencyArray(frequencies.data(), magnitudes.data(), 0, kSampleRate);
    EXPECT_EQ(magnitudes, std::vector<double>(3, -1.0)) << "count 0 writes nothing";

    coefficients.getMagnitudeForFrequencyArray(frequencies.data(), magnitudes.data(), 3, kSampleRate);
    coefficients.getPhaseForFrequencyArray(frequencies.data(), phases.data(), 3, kSampleRate);
    for (size_t i = 0; i < 3; ++i)
    {
        // Exact equality: array and single queries must compute the same values.
        EXPECT_EQ(magnitudes[i], coefficients.getMagnitudeForFrequency(frequencies[i], kSampleRate));
        EXPECT_EQ(phases[i], coefficients.getPhaseForFrequency(frequencies[i], kSampleRate));
    }
}

TEST(IIRCoefficients, AnalogPrototypesMatchThePrewarpedMakers)
{
    constexpr double fs = 44100.0;
    const double cutoff = 3000.0;
    // Prewarping puts the digital cutoff at 3000 Hz. tan(π · 3000/44100) is about 0.2170, so wa is
    // about 19140 rad/s, against 2π · 3000 ≈ 18850.
    const double wa = 2.0 * fs * std::tan(kPi * cutoff / fs); // prewarped analog cutoff

    Coefficients first;
    // Arguments are b0, b1, a0, a1 of H(s) = 1 / (1 + s/wa).
    first.setFromAnalogPrototype(1.0f, 0.0f, 1.0f, (float)(1.0 / wa), fs);
    const auto firstMade = Coefficients::makeFirstOrderLowPass(fs, (float)cutoff);

    Coefficients second;
    const float q = 0.9f;
    // H(s) = 1 / (1 + s/(wa q) + s²/wa²), matching makeLowPass with the same Q.
    second.setFromAnalogPrototype(1.0f, 0.0f, 0.0f, 1.0f, (float)(1.0 / (wa * q)), (float)(1.0 / (wa * wa)), fs);
    const auto secondMade = Coefficients::makeLowPass(fs, (float)cutoff, q);

    for (auto [made, fromPrototype] : {std::pair{&firstMade, &first}, std::pair{&secondMade, &second}})
    {
        ASSERT_EQ(made->getFilterOrder(), fromPrototype->getFilterOrder());
        for (double f : {100.0, 3000.0, 15000.0})
        {
            EXPECT_NEAR(fromPrototype->getMagnitudeForFrequency(f, fs), made->getMagnitudeForFrequency(f, fs), 1.0e-4)
                << "order " << made->getFilterOrder() << " at " << f;
            EXPECT_NEAR(fromPrototype->getPhaseForFrequency(f, fs), made->getPhaseForFrequency(f, fs), 1.0e-4)
                << "order " << made->getFilterOrder() << " at " << f;
        }
    }

    // A third-order set changes the order in place.
    second.setFromAnalogPrototype(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, (float)(2.0 / wa), (float)(2.0 / (wa * wa)),
                                  (float)(1.0 / (wa * wa * wa)), fs);
    EXPECT_EQ(second.getFilterOrder(), 3);
    EXPECT_NEAR(second.getMagnitudeForFrequency(cutoff, fs), std::sqrt(0.5), 1.0e-4);
}

TEST(IIRCoefficients, HighOrderPrototypeThroughTheGeneralTransform)
{
    // Fourth-order Butterworth lowpass, prewarped to 2 kHz: -3 dB and -180 degrees at the cutoff.
    constexpr double fs = 48000.0;
    const double wa = 2.0 * fs * std::tan(kPi * 2000.0 / fs);
    // These are the normalised fourth-order Butterworth coefficients. Dividing the k-th one by
    // wa^k moves the cutoff to wa.
    const std::vector<double> butterworth{1.0, 2.6131259297527532, 3.4142135623730949, 2.6131259297527532, 1.0};
    std::vector<double> numerator{1.0, 0.0, 0.0, 0.0, 0.0}, denominator(5);
    for (size_t k = 0; k < 5; ++k)
        denominator[k] = butterworth[k] / std::pow(wa, (double)k);

    orvane::IIRCoefficients<double> coefficients;
    // The pointer overload with order 4 sets the fourth-order filter from the prototype.
    coefficients.setFromAnalogPrototype(numerator.data(), denominator.data(), 4, fs);
    EXPECT_EQ(coefficients.getFilterOrder(), 4);
    EXPECT_NEAR(coefficients.getMagnitudeForFrequency(0.0, fs), 1.0, 1.0e-9);
    EXPECT_NEAR(coefficients.getMagnitudeForFrequency(2000.0, fs), std::sqrt(0.5), 1.0e-9);
    // At its cutoff the fourth-order lowpass has a phase of ±π, so only the absolute value is
    // compared.
    EXPECT_NEAR(std::abs(coefficients.getPhaseForFrequency(2000.0, fs)), kPi, 1.0e-9);
    EXPECT_NEAR(coefficients.getMagnitudeForFrequency(fs / 2.0, fs), 0.0, 1.0e-9);
}

TEST(IIRCoefficients, LowOrderSetsNeverAllocate)
{
    // The check stays alive through a maker, a copy, a third-order constructor assignment and a
    // third-order analog set.
    kav41test::ScopedRealtimeCheck check;
    auto coefficients = Coefficients::makeHighShelf(kSampleRate, 1000.0f, 0.7f, 2.0f);
    Coefficients copy(coefficients);
    // Eight arguments: b0 to b3, then a0 to a3.
    copy = Coefficients(1.0f, 0.5f, 0.25f, 0.125f, 1.0f, -0.5f, 0.2f, -0.1f);
    copy.setFromAnalogPrototype(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0e-3f, 1.0e-7f, 1.0e-11f, kSampleRate);
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(copy.getFilterOrder(), 3);
}
