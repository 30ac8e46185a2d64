#pragma once

#include <cstddef>

namespace orvane::details
{
// A real transform of a fixed power-of-two length n with its spectrum in split form (n / 2 + 1 bins).
class AudioFFTImpl
{
public:
    virtual ~AudioFFTImpl() = default;
    virtual void init(std::size_t size) = 0;
    virtual void fft(const float* data, float* re, float* im) = 0;
    virtual void ifft(float* data, const float* re, const float* im) = 0;
};
} // namespace orvane::details
