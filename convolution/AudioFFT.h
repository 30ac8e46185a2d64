#pragma once

#include "convolution/Buffer.h"
#include "convolution/FftPlanner.h"

#include <cstddef>

namespace orvane
{
// Real FFT of a power-of-two length n on FFTW's single-precision plans. A spectrum is n / 2 + 1 interleaved complex
// bins (re0, im0, re1, im1, ...), FFTW's own layout, so a transform runs FFTW's plan and nothing else.
// forward is the unscaled DFT with a negative exponent (imaginary parts of DC and Nyquist exactly 0); inverse is the
// unscaled inverse, n times the signal: callers fold getInverseScale() into one of their factors (a power of two, so
// that scaling anywhere gives the same samples). init plans and allocates; the transforms neither allocate nor lock.
// Arrays on a 64-byte boundary (Buffer's) are transformed in place of the plan's; others are copied through scratch.
class AudioFFT
{
public:
    AudioFFT();
    ~AudioFFT();

    void init(std::size_t size);
    void forward(const float* data, float* spectrum) noexcept;
    // Overwrites spectrum (FFTW's inverse works in its input). The imaginary parts of DC and Nyquist are ignored.
    void inverse(float* spectrum, float* data) noexcept;

    float getInverseScale() const noexcept { return 1.0f / static_cast<float>(length); }
    static constexpr std::size_t ComplexSize(std::size_t size) noexcept { return size / 2 + 1; }

private:
    std::size_t length = 0;
    FftPlanner::RealPlans plans;
    Buffer<float> signalScratch;   // n samples
    Buffer<float> spectrumScratch; // n / 2 + 1 interleaved bins

    AudioFFT(const AudioFFT&) = delete;
    AudioFFT& operator=(const AudioFFT&) = delete;
};
} // namespace orvane
