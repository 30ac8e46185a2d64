#include "convolution/AudioFFT.h"

#include "convolution/SpectralArithmetic.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace orvane
{
namespace
{
// FFTW's planner is not thread-safe; instances plan on whichever thread loads their response.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// A plan made on aligned scratch runs with SIMD; it may run on other arrays only if they share that alignment.
bool isAligned(const float* p) noexcept
{
    return fftwf_alignment_of(const_cast<float*>(p)) == 0;
}

fftwf_complex* asComplex(float* p) noexcept
{
    return reinterpret_cast<fftwf_complex*>(p);
}
} // namespace

AudioFFT::AudioFFT() = default;

AudioFFT::~AudioFFT()
{
    destroyPlans();
}

void AudioFFT::destroyPlans() noexcept
{
    if (forwardPlan == nullptr && inversePlan == nullptr)
        return;

    const std::lock_guard<std::mutex> lock(plannerLock());
    if (forwardPlan != nullptr)
        fftwf_destroy_plan(forwardPlan);
    if (inversePlan != nullptr)
        fftwf_destroy_plan(inversePlan);
    forwardPlan = nullptr;
    inversePlan = nullptr;
}

void AudioFFT::init(std::size_t size)
{
    if (size == length && forwardPlan != nullptr && inversePlan != nullptr)
        return;

    destroyPlans();
    length = size;
    signalScratch.resize(size);
    spectrumScratch.resize(2 * ComplexSize(size));

    // FFTW_ESTIMATE: the same plan in every process and instance, so equal inputs render alike everywhere, and made
    // in microseconds; a measured plan takes up to a second per length and differs from run to run.
    const auto n = static_cast<int>(size);
    const std::lock_guard<std::mutex> lock(plannerLock());
    forwardPlan = fftwf_plan_dft_r2c_1d(n, signalScratch.data, asComplex(spectrumScratch.data), FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(n, asComplex(spectrumScratch.data), signalScratch.data, FFTW_ESTIMATE);
}

void AudioFFT::fft(const float* data, float* re, float* im) noexcept
{
    const auto bins = static_cast<std::int32_t>(ComplexSize(length));
    float* in = const_cast<float*>(data); // a forward real plan leaves its input untouched

    if (!isAligned(data))
    {
        std::copy(data, data + length, signalScratch.data);
        in = signalScratch.data;
    }

    fftwf_execute_dft_r2c(forwardPlan, in, asComplex(spectrumScratch.data));
    deinterleave(re, im, spectrumScratch.data, bins);
    im[0] = 0.0f;
    im[bins - 1] = 0.0f;
}

void AudioFFT::ifft(float* data, const float* re, const float* im) noexcept
{
    const auto bins = static_cast<std::int32_t>(ComplexSize(length));

    // The 1/n factor is a power of two, so applying it to the spectrum gives the same samples as applying it after.
    // The inverse plan overwrites its input, which is the scratch; DC and Nyquist are taken as real.
    interleave(spectrumScratch.data, re, im, 1.0f / static_cast<float>(length), bins);
    spectrumScratch.data[1] = 0.0f;
    spectrumScratch.data[2 * bins - 1] = 0.0f;

    if (isAligned(data))
    {
        fftwf_execute_dft_c2r(inversePlan, asComplex(spectrumScratch.data), data);
    }
    else
    {
        fftwf_execute_dft_c2r(inversePlan, asComplex(spectrumScratch.data), signalScratch.data);
        std::copy(signalScratch.data, signalScratch.data + length, data);
    }
}
} // namespace orvane
