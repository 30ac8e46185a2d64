#include "convolution/AudioFFT.h"

#include "convolution/OouraFFT.h"

namespace orvane
{
AudioFFT::AudioFFT()
    : impl(std::make_unique<details::OouraFFT>())
{
}

AudioFFT::~AudioFFT() = default;

void AudioFFT::init(std::size_t size)
{
    impl->init(size);
}

void AudioFFT::fft(const float* data, float* re, float* im)
{
    impl->fft(data, re, im);
}

void AudioFFT::ifft(float* data, const float* re, const float* im)
{
    impl->ifft(data, re, im);
}
} // namespace orvane
