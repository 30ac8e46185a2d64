#pragma once

#include "convolution/AudioFFT.h"
#include "convolution/Buffer.h"
#include "convolution/PartitionSpectra.h"
#include "convolution/SplitComplex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane
{
// Uniformly partitioned overlap-add FFT convolution without latency: every call transforms the partly filled input
// block, so each output sample is complete in the call that receives its input sample.
class SingleConvolver
{
public:
    SingleConvolver();
    virtual ~SingleConvolver();

    // blockSize must be a power of two. Called once on a freshly constructed stage.
    bool init(std::int32_t blockSize, const float* ir, std::int32_t irLength);
    // The same with the response's spectra already built (and perhaps shared with other stages).
    bool init(std::shared_ptr<const PartitionSpectra> response);
    void process(const float* input, float* output, std::int32_t count);
    // Forgets the signal, keeps the impulse response and the position within the current block.
    void reset();
    // Releases all storage and the impulse response; the stage is then as freshly constructed.
    void clear();

    bool isReady() const noexcept { return ready; }
    std::int32_t getBlockSize() const noexcept { return blockSize; }
    std::int32_t getSegmentCount() const noexcept { return segmentCount; }

private:
    void accumulateHistory() noexcept;

    bool ready = false;
    std::atomic<bool> busy{false};
    std::int32_t blockSize = 0;
    std::int32_t segmentSize = 0;
    std::int32_t segmentCount = 0;
    std::uint64_t complexSize = 0;
    std::int32_t current = 0;
    std::int32_t inputFill = 0;
    Buffer<float> segmentSpectra; // ring of the input blocks' spectra, newest at `current`, bins [0, B)
    std::shared_ptr<const PartitionSpectra> irSpectra; // the response's partitions, bins [0, B)
    // Each partition's real and imaginary parts within the two spectra above.
    std::vector<float*> segmentRe, segmentIm;
    std::vector<const float*> irRe, irIm;
    // Nyquist bins (purely real) of the same spectra, contiguous so that the last bin does not cost a cache line per
    // partition.
    std::vector<float> segmentNyquist, irNyquist;
    SplitComplex accumulated;
    Buffer<float> spectrum; // AudioFFT's interleaved layout: the new block's spectrum, then the product to invert
    Buffer<float> fftBuffer;
    Buffer<float> overlap;
    Buffer<float> inputBuffer;
    AudioFFT fft;

    SingleConvolver(const SingleConvolver&) = delete;
    SingleConvolver& operator=(const SingleConvolver&) = delete;
};
} // namespace orvane
