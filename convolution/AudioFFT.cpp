#include "convolution/AudioFFT.h"

#include "convolution/FftWisdom.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace orvane
{
namespace
{
// FFTW's planner is not thread-safe; instances plan on whichever thread loads their response. The FFTW linked here is
// private to the binary (its static archive, symbols kept local), so this lock sees every call into its planner.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Called under the planner lock. The estimated plans run up to 1.4x slower than measured ones, and measuring differs
// from run to run (and with it the rounding of every render). Wisdom stored with the code gives the measured plans,
// the same ones in every instance and process; no other FFTW user in the process can forget it or add to it.
void importWisdomOnce()
{
    static const bool imported = fftwf_import_wisdom_from_string(kFftWisdom) != 0;
    (void)imported;
}

// The plans are made on scratch on a 64-byte boundary; an array on the same boundary has the alignment FFTW's SIMD
// codelets were chosen for (FFTW asks for at most that), so the plan may run on it directly.
bool isPlanAligned(const float* p) noexcept
{
    return (reinterpret_cast<std::uintptr_t>(p) & (Buffer<float>::kAlignmentBytes - 1)) == 0;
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
    // Planning by estimate leaves the arrays alone, and only unaligned arrays go through the scratch: with the
    // convolvers' aligned buffers it is never touched.
    signalScratch.resizeUninitialised(size);
    spectrumScratch.resizeUninitialised(2 * ComplexSize(size));

    // FFTW_ESTIMATE takes the stored wisdom's plan where it has one and never measures: made in microseconds, and
    // the same plan in every instance and process, so equal inputs render alike everywhere.
    const auto n = static_cast<int>(size);
    const std::lock_guard<std::mutex> lock(plannerLock());
    importWisdomOnce();
    forwardPlan = fftwf_plan_dft_r2c_1d(n, signalScratch.data, asComplex(spectrumScratch.data), FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(n, asComplex(spectrumScratch.data), signalScratch.data, FFTW_ESTIMATE);
}

void AudioFFT::forward(const float* data, float* spectrum) noexcept
{
    const auto bins = ComplexSize(length);
    float* in = const_cast<float*>(data); // a forward real plan leaves its input untouched

    if (!isPlanAligned(data))
    {
        std::copy(data, data + length, signalScratch.data);
        in = signalScratch.data;
    }

    float* out = isPlanAligned(spectrum) ? spectrum : spectrumScratch.data;
    fftwf_execute_dft_r2c(forwardPlan, in, asComplex(out));
    out[1] = 0.0f;
    out[2 * bins - 1] = 0.0f;

    if (out != spectrum)
        std::copy(out, out + 2 * bins, spectrum);
}

void AudioFFT::inverse(float* spectrum, float* data) noexcept
{
    const auto bins = ComplexSize(length);
    float* in = spectrum;

    if (!isPlanAligned(spectrum))
    {
        std::copy(spectrum, spectrum + 2 * bins, spectrumScratch.data);
        in = spectrumScratch.data;
    }

    // DC and Nyquist are real in every spectrum of a real signal.
    in[1] = 0.0f;
    in[2 * bins - 1] = 0.0f;

    if (isPlanAligned(data))
    {
        fftwf_execute_dft_c2r(inversePlan, asComplex(in), data);
    }
    else
    {
        fftwf_execute_dft_c2r(inversePlan, asComplex(in), signalScratch.data);
        std::copy(signalScratch.data, signalScratch.data + length, data);
    }
}
} // namespace orvane
