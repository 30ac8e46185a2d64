#pragma once

#include "convolution/AudioFFTImpl.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::details
{
// Double-precision real DFT with the packing of Ooura's rdft (bin k of the DFT in a[2k], -a[2k+1]; Nyquist in a[1]).
// The n real samples are transformed as n/2 complex ones (even samples real, odd imaginary) by a radix-2
// decimation-in-time FFT on split arrays, then separated into the half spectrum of the real signal.
class OouraFFT : public AudioFFTImpl
{
public:
    void init(std::size_t size) override;
    void fft(const float* data, float* re, float* im) override;
    void ifft(float* data, const float* re, const float* im) override;

private:
    void complexForward(double* zr, double* zi) const noexcept;

    std::size_t length = 0;         // n
    std::vector<std::int32_t> work; // bit-reversed index of each of the n/2 complex points
    std::vector<double> table;      // complex twiddles (cos, sin of stage h at [h, 2h)), then split twiddles
    std::vector<double> buffer;     // n doubles: real parts [0, n/2), imaginary parts [n/2, n)
};
} // namespace orvane::details
