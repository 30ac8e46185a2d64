#include "convolution/AudioFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>

namespace orvane
{
namespace
{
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
    FftPlanner::destroy(plans);
}

void AudioFFT::init(std::size_t size)
{
    if (size == length && plans.forward != nullptr && plans.inverse != nullptr)
        return;

    // Only unaligned arrays go through the scratch: with the convolvers' aligned buffers it is never touched. The new
    // plans are made before the old ones go, so FFTW's state is not released and read again in between.
    signalScratch.resizeUninitialised(size);
    spectrumScratch.resizeUninitialised(2 * ComplexSize(size));
    auto fresh = FftPlanner::makeRealPlans(static_cast<int>(size), signalScratch.data, spectrumScratch.data);
    FftPlanner::destroy(plans);
    plans = fresh;
    length = size;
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
    fftwf_execute_dft_r2c(plans.forward, in, asComplex(out));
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
        fftwf_execute_dft_c2r(plans.inverse, asComplex(in), data);
    }
    else
    {
        fftwf_execute_dft_c2r(plans.inverse, asComplex(in), signalScratch.data);
        std::copy(signalScratch.data, signalScratch.data + length, data);
    }
}
} // namespace orvane
