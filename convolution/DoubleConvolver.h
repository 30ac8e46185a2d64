#pragma once

#include "convolution/Buffer.h"
#include "convolution/ResponseCache.h"
#include "convolution/SingleConvolver.h"

#include <cstdint>

namespace orvane
{
// Zero-latency convolution of one channel with a long impulse response in three uniformly partitioned stages:
// head [0, T) and middle [T, 2T) with partitions of H samples, tail [2T, L) with partitions of T samples.
// The middle result of each T-sample input block is read during the next T samples, the tail result (computed by
// startBackgroundProcessing) during the T samples after that, which are exactly the delays of their segments.
class DoubleConvolver
{
public:
    DoubleConvolver();
    virtual ~DoubleConvolver();

    // Trims trailing samples below 1e-6 and builds the stages; the caller guarantees tail >= 2 * head after rounding
    // both up to powers of two. A silent or empty response leaves the convolver not ready.
    bool init(std::int32_t headBlockSize, std::int32_t tailBlockSize, const float* ir, std::int32_t irLength);
    // The same for a channel of a shared response: the stages take their spectra from the process's ResponseCache,
    // so convolvers of equal responses hold them once.
    bool init(std::int32_t headBlockSize, std::int32_t tailBlockSize, const SharedResponse& ir, int channel);
    // Writes count output samples; leaves the output untouched while not ready. Input and output must not overlap.
    void process(const float* input, float* output, std::int32_t count);
    void reset();
    // Releases all storage; the convolver is then not ready.
    void clear();
    void markNotReady() noexcept { ready = false; }

    bool isReady() const noexcept { return ready; }
    std::int32_t getIrLength() const noexcept { return irLength; }
    std::int32_t getHeadBlockSize() const noexcept { return headBlockSize; }
    std::int32_t getTailBlockSize() const noexcept { return tailBlockSize; }
    bool hasMiddleStage() const noexcept { return middleOut.hasStorage(); }
    bool hasTailStage() const noexcept { return tailOut.hasStorage(); }

    virtual void startBackgroundProcessing();
    virtual void waitForBackgroundProcessing();

protected:
    // The tail stage's job: one block of T input samples from backgroundInput into tailWork.
    void processBackgroundBlock();

private:
    // initStage (stage, blockSize, offset, length) sets a stage up on samples [offset, offset + length) of ir.
    template <typename InitStage>
    bool initStages(std::int32_t newHeadBlockSize, std::int32_t newTailBlockSize, const float* ir,
                    std::int32_t newIrLength, InitStage&& initStage);

    bool ready = false;
    std::int32_t irLength = 0;
    std::int32_t headBlockSize = 0;
    std::int32_t tailBlockSize = 0;
    std::int32_t tailInputFill = 0;
    std::int32_t outPosition = 0;
    SingleConvolver headConvolver;
    SingleConvolver middleConvolver;
    SingleConvolver tailConvolver;
    Buffer<float> middleWork;
    Buffer<float> middleOut;
    Buffer<float> tailWork;
    Buffer<float> tailOut;
    Buffer<float> tailInput;
    Buffer<float> backgroundInput;

    DoubleConvolver(const DoubleConvolver&) = delete;
    DoubleConvolver& operator=(const DoubleConvolver&) = delete;
};
} // namespace orvane
