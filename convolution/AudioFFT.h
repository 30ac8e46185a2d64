#pragma once

#include "convolution/Buffer.h"

#include <cstddef>

struct fftwf_plan_s;

namespace orvane
{
// Real FFT of a power-of-two length on FFTW's single-precision plans, spectrum in split form (n / 2 + 1 bins).
// fft is the unscaled DFT with a negative exponent (imaginary parts of DC and Nyquist exactly 0); ifft is its exact
// inverse including the 1/n factor, so spectral products transform back to circular convolutions. init plans and
// allocates; fft and ifft neither allocate nor lock. The time-domain arrays are used in place when 16-byte aligned
// (copied through scratch otherwise); the split spectrum may have any alignment.
class AudioFFT
{
public:
    AudioFFT();
    ~AudioFFT();

    void init(std::size_t size);
    void fft(const float* data, float* re, float* im) noexcept;
    void ifft(float* data, const float* re, const float* im) noexcept;

    static constexpr std::size_t ComplexSize(std::size_t size) noexcept { return size / 2 + 1; }

private:
    void destroyPlans() noexcept;

    std::size_t length = 0;
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* inversePlan = nullptr;
    Buffer<float> signalScratch;   // n samples
    Buffer<float> spectrumScratch; // n / 2 + 1 interleaved bins, the layout FFTW's fastest real plans use

    AudioFFT(const AudioFFT&) = delete;
    AudioFFT& operator=(const AudioFFT&) = delete;
};
} // namespace orvane
