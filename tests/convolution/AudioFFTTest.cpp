#include "convolution/AudioFFT.h"
#include "convolution/Buffer.h"
#include "convolution/FftWisdom.h"
#include "support/RealtimeCheck.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Spectrum
{
    std::vector<float> re, im;
};

Spectrum forward(orvane::AudioFFT& fft, const std::vector<float>& x)
{
    const auto bins = orvane::AudioFFT::ComplexSize(x.size());
    std::vector<float> interleaved(2 * bins, -7.0f);
    fft.forward(x.data(), interleaved.data());
    Spectrum s{std::vector<float>(bins), std::vector<float>(bins)};
    for (std::size_t k = 0; k < bins; ++k)
    {
        s.re[k] = interleaved[2 * k];
        s.im[k] = interleaved[2 * k + 1];
    }
    return s;
}

// The inverse transform scaled back to the signal.
std::vector<float> inverse(orvane::AudioFFT& fft, const Spectrum& s)
{
    std::vector<float> interleaved(2 * s.re.size()), back(2 * (s.re.size() - 1), 99.0f);
    for (std::size_t k = 0; k < s.re.size(); ++k)
    {
        interleaved[2 * k] = s.re[k];
        interleaved[2 * k + 1] = s.im[k];
    }
    fft.inverse(interleaved.data(), back.data());
    for (auto& v : back)
        v *= fft.getInverseScale();
    return back;
}

// Reference DFT, negative exponent, unscaled.
void expectMatchesDft(const std::vector<float>& x, const Spectrum& s, double tolerance)
{
    const auto n = x.size();
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t j = 0; j < n; ++j)
        {
            const double angle = -2.0 * kPi * static_cast<double>(j * k % n) / static_cast<double>(n);
            re += x[j] * std::cos(angle);
            im += x[j] * std::sin(angle);
        }
        ASSERT_NEAR(s.re[k], re, tolerance) << "n " << n << " bin " << k;
        ASSERT_NEAR(s.im[k], im, tolerance) << "n " << n << " bin " << k;
    }
}

std::vector<float> randomBlock(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = dist(rng);
    return x;
}
} // namespace

TEST(AudioFFT, MatchesTheDftAndRoundTripsAtEveryLength)
{
    orvane::AudioFFT fft;

    for (std::size_t n : {2u, 4u, 8u, 16u, 32u, 64u, 512u, 2048u})
    {
        fft.init(n);
        const auto x = randomBlock(n, static_cast<unsigned>(n));
        const auto s = forward(fft, x);
        expectMatchesDft(x, s, 1e-5 * static_cast<double>(n));
        EXPECT_EQ(s.im[0], 0.0f);
        EXPECT_EQ(s.im[n / 2], 0.0f);

        const auto back = inverse(fft, s);
        for (std::size_t j = 0; j < n; ++j)
            ASSERT_NEAR(back[j], x[j], 2e-6) << "n " << n << " sample " << j;
    }
}

TEST(AudioFFT, KnownSpectra)
{
    constexpr std::size_t n = 64;
    orvane::AudioFFT fft;
    fft.init(n);

    const auto constant = forward(fft, std::vector<float>(n, 0.25f));
    EXPECT_FLOAT_EQ(constant.re[0], 16.0f);
    for (std::size_t k = 1; k <= n / 2; ++k)
        EXPECT_NEAR(std::abs(constant.re[k]) + std::abs(constant.im[k]), 0.0, 1e-6);

    std::vector<float> impulse(n, 0.0f);
    impulse[0] = 1.0f;
    const auto flat = forward(fft, impulse);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR(flat.re[k], 1.0, 1e-7);
        EXPECT_NEAR(flat.im[k], 0.0, 1e-7);
    }

    constexpr std::size_t bin = 5;
    std::vector<float> cosine(n), sine(n);
    for (std::size_t j = 0; j < n; ++j)
    {
        cosine[j] = static_cast<float>(std::cos(2.0 * kPi * bin * j / n));
        sine[j] = static_cast<float>(std::sin(2.0 * kPi * bin * j / n));
    }
    const auto c = forward(fft, cosine);
    const auto s = forward(fft, sine);
    EXPECT_NEAR(c.re[bin], 32.0, 1e-4);
    EXPECT_NEAR(s.im[bin], -32.0, 1e-4);
    EXPECT_NEAR(c.re[bin + 1] + c.im[bin], 0.0, 1e-4);

    fft.init(2);
    const auto two = forward(fft, {3.0f, 1.0f});
    EXPECT_EQ(two.re[0], 4.0f);
    EXPECT_EQ(two.re[1], 2.0f);
    EXPECT_EQ(two.im[0], 0.0f);
    EXPECT_EQ(two.im[1], 0.0f);

    EXPECT_EQ(orvane::AudioFFT::ComplexSize(2), 2u);
    EXPECT_EQ(orvane::AudioFFT::ComplexSize(1024), 513u);
}

TEST(AudioFFT, InverseIgnoresImaginaryPartsOfDcAndNyquist)
{
    constexpr std::size_t n = 32;
    orvane::AudioFFT fft;
    fft.init(n);
    const auto x = randomBlock(n, 3);
    auto s = forward(fft, x);
    s.im[0] = 123.0f;
    s.im[n / 2] = -55.0f;

    const auto back = inverse(fft, s);
    for (std::size_t j = 0; j < n; ++j)
        EXPECT_NEAR(back[j], x[j], 1e-6);
}

TEST(AudioFFT, SwitchingLengthsRebuildsTheTables)
{
    orvane::AudioFFT fft;
    for (std::size_t n : {256u, 32768u, 256u, 256u})
    {
        fft.init(n);
        const auto x = randomBlock(n, 11);
        const auto s = forward(fft, x);
        const auto back = inverse(fft, s);
        for (std::size_t j = 0; j < n; ++j)
            ASSERT_NEAR(back[j], x[j], 5e-6) << "n " << n;
        // A spot check of one bin against the direct sum.
        double re = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            re += x[j] * std::cos(2.0 * kPi * static_cast<double>(j * 7 % n) / static_cast<double>(n));
        EXPECT_NEAR(s.re[7], re, 1e-3);
    }
}

// The convolver runs the transforms on the audio thread on its 64-byte aligned buffers; other arrays go through
// scratch. Either way nothing is allocated or locked, at every length the convolver uses, and the results agree.
TEST(AudioFFT, TransformsNeitherAllocateNorLockOnAlignedOrUnalignedArrays)
{
    for (std::size_t n : {2u, 64u, 128u, 2048u, 16384u, 32768u})
    {
        const auto bins = orvane::AudioFFT::ComplexSize(n);
        orvane::Buffer<float> signal, back, spectrum, aligned;
        signal.resize(n + 4);
        back.resize(n + 4);
        spectrum.resize(2 * bins + 4);
        aligned.resize(2 * bins);
        const auto x = randomBlock(n, 5);

        orvane::AudioFFT fft;
        fft.init(n);
        std::copy(x.begin(), x.end(), signal.data);
        fft.forward(signal.data, aligned.data);

        for (std::size_t offset : {0u, 1u, 4u}) // 1: no array on a SIMD boundary; 4: on 16 bytes but not on 64
        {
            std::copy(x.begin(), x.end(), signal.data + offset);
            {
                kav41test::ScopedRealtimeCheck check;
                fft.forward(signal.data + offset, spectrum.data + offset);
                EXPECT_TRUE(std::equal(aligned.data, aligned.data + 2 * bins, spectrum.data + offset))
                    << "n " << n << " offset " << offset;
                fft.inverse(spectrum.data + offset, back.data + offset);
                EXPECT_EQ(check.allocations(), 0) << "n " << n << " offset " << offset;
                EXPECT_EQ(check.locks(), 0) << "n " << n << " offset " << offset;
            }
            for (std::size_t j = 0; j < n; ++j)
                ASSERT_NEAR(back.data[offset + j] * fft.getInverseScale(), x[j], 5e-6)
                    << "n " << n << " offset " << offset;
        }
        EXPECT_EQ(aligned.data[1], 0.0f);
        EXPECT_EQ(aligned.data[2 * bins - 1], 0.0f);
    }
}

// Instances plan on whichever thread loads their response, several at once.
TEST(AudioFFT, InstancesPlannedOnSeveralThreadsAtOnceTransformCorrectly)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<double> worstError(kThreads, 1.0);

    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &worstError]
            {
                double worst = 0.0;
                for (int repeat = 0; repeat < 20; ++repeat)
                {
                    const std::size_t n = std::size_t{64} << ((t + repeat) % 6);
                    orvane::AudioFFT fft;
                    fft.init(n);
                    const auto x = randomBlock(n, static_cast<unsigned>(t));
                    const auto s = forward(fft, x);
                    const auto back = inverse(fft, s);
                    for (std::size_t j = 0; j < n; ++j)
                        worst = std::max(worst, static_cast<double>(std::abs(back[j] - x[j])));
                }
                worstError[static_cast<std::size_t>(t)] = worst;
            });

    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        EXPECT_LT(worstError[static_cast<std::size_t>(t)], 5e-6) << "thread " << t;
}

// The stored plans are the ones this FFTW build measured; a different build refuses them and the transforms fall back
// to slower estimated plans, which this flags.
TEST(AudioFFT, StoredWisdomFitsThisFftwBuild)
{
    EXPECT_NE(fftwf_import_wisdom_from_string(orvane::kFftWisdom), 0);
}
