// The real FFT behind the convolver against FFTW's own single-precision plans for the same forward + inverse pair
// (interleaved spectrum, no scaling: AudioFFT's own layout and contract), N = 64..4096: plans FFTW measures afresh
// (FFTW_MEASURE, its wisdom forgotten first, so AudioFFT's stored plans do not stand in) and plans it estimates
// (FFTW_ESTIMATE, what AudioFFT ran without stored plans). All three are timed in alternating rounds in one run on the
// calling thread's CPU clock, so a busy machine affects them alike. Counters, per pair (medians over the rounds):
// audio_fft_ns, fftw_ns (measured), fftw_estimate_ns; ratio = audio_fft / fftw measured (target: at most 1.3),
// ratio_estimate = audio_fft / fftw estimated.

#include "InstrumentCpuClock.h"
#include "convolution/AudioFFT.h"
#include "convolution/FftWisdom.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr int kRounds = 41;
constexpr double kSecondsPerSide = 0.003; // per round

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Calls pair() in a tight loop and returns the CPU seconds per call.
template <typename Pair> double secondsPerPair(int calls, Pair&& pair)
{
    const double start = bench::callingThreadCpuSeconds();
    for (int i = 0; i < calls; ++i)
        pair();
    return (bench::callingThreadCpuSeconds() - start) / calls;
}

void BM_RealFftPairAgainstFftw(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto bins = orvane::AudioFFT::ComplexSize(n);

    orvane::Buffer<float> signal, back, spectrum;
    signal.resize(n);
    back.resize(n);
    spectrum.resize(2 * bins);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i)
        signal.data[i] = dist(rng);

    orvane::AudioFFT audioFft;
    audioFft.init(n);
    auto ours = [&]
    {
        audioFft.forward(signal.data, spectrum.data);
        audioFft.inverse(spectrum.data, back.data);
        benchmark::DoNotOptimize(back.data);
    };

    // FFTW's side plans from nothing; AudioFFT's wisdom comes back at the end for the next length's instance.
    fftwf_forget_wisdom();
    float* fftwSignal = fftwf_alloc_real(n);
    float* fftwBack = fftwf_alloc_real(n);
    fftwf_complex* fftwSpectrum = fftwf_alloc_complex(bins);
    const auto size = static_cast<int>(n);
    const fftwf_plan forwardEstimated = fftwf_plan_dft_r2c_1d(size, fftwSignal, fftwSpectrum, FFTW_ESTIMATE);
    const fftwf_plan inverseEstimated = fftwf_plan_dft_c2r_1d(size, fftwSpectrum, fftwBack, FFTW_ESTIMATE);
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d(size, fftwSignal, fftwSpectrum, FFTW_MEASURE);
    const fftwf_plan inverse = fftwf_plan_dft_c2r_1d(size, fftwSpectrum, fftwBack, FFTW_MEASURE);
    std::copy(signal.data, signal.data + n, fftwSignal);
    auto theirs = [&]
    {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(fftwBack);
    };
    auto theirsEstimated = [&]
    {
        fftwf_execute(forwardEstimated);
        fftwf_execute(inverseEstimated);
        benchmark::DoNotOptimize(fftwBack);
    };

    // Calls per side per round, from a short calibration.
    const int calls = std::max(16, static_cast<int>(kSecondsPerSide / std::max(1e-9, secondsPerPair(2000, theirs))));
    std::vector<double> oursSeconds, theirsSeconds, estimatedSeconds, ratios, estimatedRatios;

    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
        {
            const double a = secondsPerPair(calls, ours);
            const double b = secondsPerPair(calls, theirs);
            const double c = secondsPerPair(calls, theirsEstimated);
            oursSeconds.push_back(a);
            theirsSeconds.push_back(b);
            estimatedSeconds.push_back(c);
            ratios.push_back(a / b);
            estimatedRatios.push_back(a / c);
        }

    state.counters["audio_fft_ns"] = 1e9 * median(oursSeconds);
    state.counters["fftw_ns"] = 1e9 * median(theirsSeconds);
    state.counters["fftw_estimate_ns"] = 1e9 * median(estimatedSeconds);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_estimate"] = median(estimatedRatios);

    for (const fftwf_plan plan : {forward, inverse, forwardEstimated, inverseEstimated})
        fftwf_destroy_plan(plan);
    fftwf_free(fftwSignal);
    fftwf_free(fftwBack);
    fftwf_free(fftwSpectrum);
    fftwf_forget_wisdom();
    fftwf_import_wisdom_from_string(orvane::kFftWisdom);
}
} // namespace

BENCHMARK(BM_RealFftPairAgainstFftw)->RangeMultiplier(2)->Range(64, 4096)->Iterations(1)->Unit(benchmark::kMillisecond);
