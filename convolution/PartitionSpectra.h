#pragma once

#include "convolution/Buffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvane
{
// The spectra of an impulse response cut into partitions of B samples, each zero-padded to 2B and transformed, as a
// uniformly partitioned convolver multiplies them: bins [0, B) of partition k at re[k] and im[k], the purely real
// Nyquist bins apart. The inverse transform's 1/(2B) is folded in. Immutable once built, so convolvers share it.
struct PartitionSpectra
{
    static std::unique_ptr<PartitionSpectra> build(std::int32_t blockSize, const float* ir, std::int32_t irLength);

    std::int32_t blockSize = 0;
    std::int32_t segmentCount = 0;
    // Partitions one after the other, the real parts of bins [0, B) followed by the imaginary parts: the convolver's
    // accumulation streams through them in address order.
    Buffer<float> spectra;
    std::vector<const float*> re, im;
    std::vector<float> nyquist;
};
} // namespace orvane
