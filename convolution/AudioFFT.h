#pragma once

#include "convolution/AudioFFTImpl.h"

#include <cstddef>
#include <memory>

namespace orvane
{
// Real FFT facade. fft is the unscaled DFT with a negative exponent (imaginary parts of DC and Nyquist exactly 0);
// ifft is its exact inverse including the 1/n factor, so spectral products transform back to circular convolutions.
class AudioFFT
{
public:
    AudioFFT();
    ~AudioFFT();

    void init(std::size_t size);
    void fft(const float* data, float* re, float* im);
    void ifft(float* data, const float* re, const float* im);

    static constexpr std::size_t ComplexSize(std::size_t size) noexcept { return size / 2 + 1; }

private:
    std::unique_ptr<details::AudioFFTImpl> impl;

    AudioFFT(const AudioFFT&) = delete;
    AudioFFT& operator=(const AudioFFT&) = delete;
};
} // namespace orvane
