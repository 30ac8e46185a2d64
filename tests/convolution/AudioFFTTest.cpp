/*
 * Tests orvane::AudioFFT, a real-to-complex transform whose forward output is ComplexSize(n)
 * interleaved real/imaginary pairs and whose raw inverse must be multiplied by getInverseScale to
 * give the signal back. The anonymous helpers split and rejoin that layout and compare bins
 * against a direct DFT summed in double. The tests cover accuracy at power-of-two lengths, known
 * spectra, ignored DC and Nyquist imaginary parts, re-init across lengths, exact and
 * allocation-free transforms at unaligned offsets, planning on several threads, the stored wisdom
 * string, and isolation from a second FFTW user loaded with dlopen. Every use calls init(n) before
 * transforming.
 */
#include "convolution/AudioFFT.h"
#include "convolution/Buffer.h"
#include "convolution/FftWisdom.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <dlfcn.h>
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Split spectrum with one entry per bin, 0 through n/2 inclusive.
struct Spectrum
{
    std::vector<float> re, im;
};

// The output is prefilled with -7 so any bin the transform fails to write shows up as a mismatch
// rather than as a plausible zero.
Spectrum forward(orvane::AudioFFT& fft, const std::vector<float>& x)
{
    // ComplexSize gives n/2 + 1 bins, e.g. 33 for n = 64, so the interleaved array holds 66
    // floats.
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
    // The signal length is 2 * (bins - 1) = n, e.g. 33 bins give 64 samples; the 99 fill makes
    // unwritten samples fail the comparison.
    std::vector<float> interleaved(2 * s.re.size()), back(2 * (s.re.size() - 1), 99.0f);
    for (std::size_t k = 0; k < s.re.size(); ++k)
    {
        interleaved[2 * k] = s.re[k];
        interleaved[2 * k + 1] = s.im[k];
    }
    // The raw inverse comes back scaled by the transform; multiplying by getInverseScale restores
    // the original amplitude.
    fft.inverse(interleaved.data(), back.data());
    for (auto& v : back)
        v *= fft.getInverseScale();
    return back;
}

// Reference DFT, negative exponent, unscaled.
void expectMatchesDft(const std::vector<float>& x, const Spectrum& s, double tolerance)
{
    // Only bins 0 through n/2 are checked, the ones a real-to-complex transform produces.
    const auto n = x.size();
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t j = 0; j < n; ++j)
        {
            // j * k is reduced modulo n before the division so the angle stays within one turn and
            // cos/sin keep their precision at large n; e.g. n = 8, j = 5, k = 3 gives 15 % 8 = 7.
            const double angle = -2.0 * kPi * static_cast<double>(j * k % n) / static_cast<double>(n);
            re += x[j] * std::cos(angle);
            im += x[j] * std::sin(angle);
        }
        ASSERT_NEAR(s.re[k], re, tolerance) << "n " << n << " bin " << k;
        ASSERT_NEAR(s.im[k], im, tolerance) << "n " << n << " bin " << k;
    }
}

} // namespace

TEST(AudioFFT, MatchesTheDftAndRoundTripsAtEveryLength)
{
    orvane::AudioFFT fft;

    // The tolerance grows with n because each bin sums n rounded products, e.g. 1e-5 * 2048 ≈ 0.02
    // at the longest length.
    for (std::size_t n : {2u, 4u, 8u, 16u, 32u, 64u, 512u, 2048u})
    {
        fft.init(n);
        // Seeding with n gives each length a different random block.
        const auto x = kav41test::randomBlock(n, static_cast<unsigned>(n));
        const auto s = forward(fft, x);
        expectMatchesDft(x, s, 1e-5 * static_cast<double>(n));
        // A real input has exactly zero imaginary part at DC and Nyquist; these are exact
        // comparisons, not tolerances.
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

    // 64 samples of 0.25 sum to 16 at DC, and every other bin must vanish.
    const auto constant = forward(fft, std::vector<float>(n, 0.25f));
    EXPECT_FLOAT_EQ(constant.re[0], 16.0f);
    for (std::size_t k = 1; k <= n / 2; ++k)
        EXPECT_NEAR(std::abs(constant.re[k]) + std::abs(constant.im[k]), 0.0, 1e-6);

    // An impulse at sample 0 has a flat spectrum of ones with no imaginary part.
    std::vector<float> impulse(n, 0.0f);
    impulse[0] = 1.0f;
    const auto flat = forward(fft, impulse);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR(flat.re[k], 1.0, 1e-7);
        EXPECT_NEAR(flat.im[k], 0.0, 1e-7);
    }

    // A cosine at bin 5 puts n/2 = 32 into re[5]; the sine gives -32 in im[5] because of the
    // negative exponent.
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
    // Leakage check: re[6] of the cosine and im[5] of the cosine must both be near zero.
    EXPECT_NEAR(c.re[bin + 1] + c.im[bin], 0.0, 1e-4);

    // With n = 2, {3, 1} gives DC 3 + 1 = 4 and Nyquist 3 - 1 = 2, both exact.
    fft.init(2);
    const auto two = forward(fft, {3.0f, 1.0f});
    EXPECT_EQ(two.re[0], 4.0f);
    EXPECT_EQ(two.re[1], 2.0f);
    EXPECT_EQ(two.im[0], 0.0f);
    EXPECT_EQ(two.im[1], 0.0f);

    // Two samples still give two bins; 1024 gives 1024 / 2 + 1 = 513.
    EXPECT_EQ(orvane::AudioFFT::ComplexSize(2), 2u);
    EXPECT_EQ(orvane::AudioFFT::ComplexSize(1024), 513u);
}

TEST(AudioFFT, InverseIgnoresImaginaryPartsOfDcAndNyquist)
{
    constexpr std::size_t n = 32;
    orvane::AudioFFT fft;
    fft.init(n);
    const auto x = kav41test::randomBlock(n, 3);
    auto s = forward(fft, x);
    // Junk in the DC and Nyquist imaginary slots must not change the reconstructed signal.
    s.im[0] = 123.0f;
    s.im[n / 2] = -55.0f;

    const auto back = inverse(fft, s);
    for (std::size_t j = 0; j < n; ++j)
        EXPECT_NEAR(back[j], x[j], 1e-6);
}

TEST(AudioFFT, SwitchingLengthsRebuildsTheTables)
{
    orvane::AudioFFT fft;
    // Growing, shrinking and re-initialising at the same length must each leave tables fit for the
    // current n.
    for (std::size_t n : {256u, 32768u, 256u, 256u})
    {
        fft.init(n);
        const auto x = kav41test::randomBlock(n, 11);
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
    // Lengths from 2 up to 32768, the range the convolver is said to use.
    for (std::size_t n : {2u, 64u, 128u, 2048u, 16384u, 32768u})
    {
        const auto bins = orvane::AudioFFT::ComplexSize(n);
        orvane::Buffer<float> signal, back, spectrum, aligned;
        // Four spare floats keep every offset up to 4 within the buffers.
        signal.resize(n + 4);
        back.resize(n + 4);
        spectrum.resize(2 * bins + 4);
        aligned.resize(2 * bins);
        const auto x = kav41test::randomBlock(n, 5);

        orvane::AudioFFT fft;
        fft.init(n);
        std::copy(x.begin(), x.end(), signal.data);
        // Reference spectrum computed once at offset 0 into its own aligned buffer, outside the
        // checked scope.
        fft.forward(signal.data, aligned.data);

        for (std::size_t offset : {0u, 1u, 4u}) // 1: no array on a SIMD boundary; 4: on 16 bytes but not on 64
        {
            std::copy(x.begin(), x.end(), signal.data + offset);
            {
                // Counts allocations and locks made while this scope is open; the checks read them
                // back through allocations() and locks().
                kav41test::ScopedRealtimeCheck check;
                fft.forward(signal.data + offset, spectrum.data + offset);
                // std::equal demands bit-identical output whatever the alignment, not merely close
                // values.
                EXPECT_TRUE(std::equal(aligned.data, aligned.data + 2 * bins, spectrum.data + offset))
                    << "n " << n << " offset " << offset;
                fft.inverse(spectrum.data + offset, back.data + offset);
                EXPECT_EQ(check.allocations(), 0) << "n " << n << " offset " << offset;
                EXPECT_EQ(check.locks(), 0) << "n " << n << " offset " << offset;
            }
            // back holds the raw inverse, so the scale is applied here, after the checked scope.
            for (std::size_t j = 0; j < n; ++j)
                ASSERT_NEAR(back.data[offset + j] * fft.getInverseScale(), x[j], 5e-6)
                    << "n " << n << " offset " << offset;
        }
        // Index 1 is the DC imaginary part and index 2 * bins - 1 the Nyquist one; both must be
        // exactly zero.
        EXPECT_EQ(aligned.data[1], 0.0f);
        EXPECT_EQ(aligned.data[2 * bins - 1], 0.0f);
    }
}

// Instances plan on whichever thread loads their response, several at once.
TEST(AudioFFT, InstancesPlannedOnSeveralThreadsAtOnceTransformCorrectly)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Starting each slot at 1.0 makes a thread that never stores its result fail the final check.
    std::vector<double> worstError(kThreads, 1.0);

    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &worstError]
            {
                double worst = 0.0;
                for (int repeat = 0; repeat < 20; ++repeat)
                {
                    // Lengths cycle through 64 to 2048; e.g. t = 3, repeat = 4 gives 7 % 6 = 1 and
                    // n = 128, so threads plan different lengths at the same moment.
                    const std::size_t n = std::size_t{64} << ((t + repeat) % 6);
                    // A new object each repetition forces a fresh plan every time.
                    orvane::AudioFFT fft;
                    fft.init(n);
                    const auto x = kav41test::randomBlock(n, static_cast<unsigned>(t));
                    const auto s = forward(fft, x);
                    const auto back = inverse(fft, s);
                    for (std::size_t j = 0; j < n; ++j)
                        worst = std::max(worst, static_cast<double>(std::abs(back[j] - x[j])));
                }
                // Each thread writes only its own slot, so no lock is needed.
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
    // FFTW's import returns nonzero only when it accepts the whole wisdom string.
    EXPECT_NE(fftwf_import_wisdom_from_string(orvane::kFftWisdom), 0);
}

namespace
{
// The system's shared libfftw3f as the host process or another plug-in in it uses it, opened apart from this code.
class SystemFftw
{
public:
    // On a failed dlopen the pointers stay null and isOpen reports false.
    SystemFftw()
        : handle(dlopen("libfftw3f.so.3", RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;
        forgetWisdom = reinterpret_cast<decltype(forgetWisdom)>(dlsym(handle, "fftwf_forget_wisdom"));
        exportWisdom = reinterpret_cast<decltype(exportWisdom)>(dlsym(handle, "fftwf_export_wisdom_to_string"));
        planForward = reinterpret_cast<decltype(planForward)>(dlsym(handle, "fftwf_plan_dft_r2c_1d"));
        destroyPlan = reinterpret_cast<decltype(destroyPlan)>(dlsym(handle, "fftwf_destroy_plan"));
        allocReal = reinterpret_cast<decltype(allocReal)>(dlsym(handle, "fftwf_alloc_real"));
        allocComplex = reinterpret_cast<decltype(allocComplex)>(dlsym(handle, "fftwf_alloc_complex"));
        release = reinterpret_cast<decltype(release)>(dlsym(handle, "fftwf_free"));
    }
    ~SystemFftw()
    {
        if (handle != nullptr)
            dlclose(handle);
    }

    // True only when all seven symbols resolved.
    bool isOpen() const
    {
        return forgetWisdom != nullptr && exportWisdom != nullptr && planForward != nullptr && destroyPlan != nullptr &&
               allocReal != nullptr && allocComplex != nullptr && release != nullptr;
    }

    // Forgets all wisdom and measures forward plans of its own, as a plug-in does that plans when it loads.
    void forgetWisdomAndMeasure(std::size_t shortest, std::size_t longest) const
    {
        // Wisdom is forgotten first, then each power of two from shortest to longest is measured,
        // e.g. 64 to 8192 is eight lengths.
        forgetWisdom();
        for (auto n = shortest; n <= longest; n *= 2)
        {
            float* signal = allocReal(n);
            // A real-to-complex plan of length n writes n / 2 + 1 complex values.
            fftwf_complex* spectrum = allocComplex(n / 2 + 1);
            // The plan is made only for the wisdom it leaves behind and destroyed at once.
            destroyPlan(planForward(static_cast<int>(n), signal, spectrum, FFTW_MEASURE));
            release(spectrum);
            release(signal);
        }
    }

    std::string wisdom() const
    {
        // The exported string is freed with the same library's free; a null export becomes an
        // empty string.
        char* text = exportWisdom();
        std::string result = text != nullptr ? text : "";
        release(text);
        return result;
    }

private:
    void* handle;
    decltype(&fftwf_forget_wisdom) forgetWisdom = nullptr;
    decltype(&fftwf_export_wisdom_to_string) exportWisdom = nullptr;
    decltype(&fftwf_plan_dft_r2c_1d) planForward = nullptr;
    decltype(&fftwf_destroy_plan) destroyPlan = nullptr;
    decltype(&fftwf_alloc_real) allocReal = nullptr;
    decltype(&fftwf_alloc_complex) allocComplex = nullptr;
    decltype(&fftwf_free) release = nullptr;
};

// Forward spectrum and scaled inverse of one block at each length a convolver uses, each on a freshly planned FFT.
std::vector<std::vector<float>> transformsAtEveryLength()
{
    // Results alternate spectrum then inverse per length, so entry i belongs to n = 64 << (i / 2),
    // as the failure message uses.
    std::vector<std::vector<float>> results;
    for (std::size_t n = 64; n <= 32768; n *= 2)
    {
        // A fresh object per length plans against whatever wisdom is present at that moment.
        orvane::AudioFFT fft;
        fft.init(n);
        const auto x = kav41test::randomBlock(n, 17);
        std::vector<float> spectrum(2 * orvane::AudioFFT::ComplexSize(n)), back(n);
        fft.forward(x.data(), spectrum.data());
        results.push_back(spectrum);
        // The inverse is left unscaled: both runs are compared raw.
        fft.inverse(spectrum.data(), back.data());
        results.push_back(back);
    }
    return results;
}
} // namespace

// The plug-in shares its process with the host and other plug-ins, any of which may use the system's shared FFTW.
// That user forgetting FFTW's wisdom and measuring plans of its own leaves the transforms planned afterwards exactly
// as they were (stored plans, the same rounding), and planning here leaves that user's wisdom as it was.
TEST(AudioFFT, AnotherFftwUserInTheProcessChangesNeitherThePlansNorIsChangedByThem)
{
    const SystemFftw other;
    ASSERT_TRUE(other.isOpen()) << dlerror();

    const auto before = transformsAtEveryLength();
    // The other user wipes and remeasures between the two runs of this code's planning.
    other.forgetWisdomAndMeasure(64, 8192);
    const auto othersWisdom = other.wisdom();

    const auto after = transformsAtEveryLength();
    ASSERT_EQ(after.size(), before.size());
    // Exact vector equality, since identical plans must give identical rounding.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(after[i] == before[i]) << (i % 2 == 0 ? "spectrum" : "inverse") << " at n " << (64u << (i / 2));
    // Compared with the wisdom exported right after the other user measured, before this code
    // planned again.
    EXPECT_TRUE(other.wisdom() == othersWisdom) << "planning here changed the other user's wisdom";
}
