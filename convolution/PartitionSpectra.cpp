/*
 * Builds the partition spectra of an impulse response. The response is cut into blocks of
 * blockSize samples, and each block is scaled, zero-padded to twice that length and transformed
 * with AudioFFT. The result is split into contiguous real and imaginary arrays, with a separate
 * Nyquist value.
 */
#include "convolution/PartitionSpectra.h"

#include "convolution/AudioFFT.h"
#include "convolution/SpectralArithmetic.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
std::unique_ptr<PartitionSpectra> PartitionSpectra::build(std::int32_t blockSize, const float* ir,
                                                          std::int32_t irLength)
{
    auto result = std::make_unique<PartitionSpectra>();
    result->blockSize = blockSize;
    // Rounds up so a short last partition is kept: 1000 samples in blocks of 256 give 4
    // partitions, and a length of 0 gives none.
    result->segmentCount =
        static_cast<std::int32_t>(std::ceil(static_cast<float>(irLength) / static_cast<float>(blockSize)));

    const auto stride = static_cast<std::size_t>(2 * blockSize);
    const auto partitions = static_cast<std::size_t>(result->segmentCount);
    result->spectra.resize(partitions * stride);
    result->nyquist.assign(partitions, 0.0f);
    for (std::size_t k = 0; k < partitions; ++k)
    {
        // These pointers address spectra's storage, so spectra must not be resized after this.
        result->re.push_back(result->spectra.data + k * stride);
        result->im.push_back(result->spectra.data + k * stride + static_cast<std::size_t>(blockSize));
    }

    AudioFFT fft;
    fft.init(stride);
    Buffer<float> block;
    block.resize(stride);
    Buffer<float> spectrum;
    spectrum.resize(2 * AudioFFT::ComplexSize(stride));

    // The inverse transform's 1/n is a power of two: every product and sum is the same as with the factor applied
    // after the inverse, and the audio thread saves a pass.
    const float scale = fft.getInverseScale();
    for (std::int32_t k = 0; k < result->segmentCount; ++k)
    {
        const std::int32_t start = k * blockSize;
        // With 1000 samples and B = 256, partition k = 3 starts at 768 and copies 232 samples; the
        // cleared block leaves the rest zero.
        const std::int32_t count = std::min(blockSize, irLength - start);
        block.clear();
        for (std::int32_t j = 0; j < count; ++j)
            block.data[j] = ir[start + j] * scale;

        const auto index = static_cast<std::size_t>(k);
        fft.forward(block.data, spectrum.data);
        deinterleave(result->spectra.data + index * stride, result->spectra.data + index * stride + blockSize,
                     spectrum.data, blockSize);
        // The interleaved spectrum holds B + 1 bins; deinterleave took [0, B), and the real part
        // of bin B, the Nyquist bin, sits at index 2B.
        result->nyquist[index] = spectrum.data[2 * blockSize];
    }

    return result;
}
} // namespace orvane
