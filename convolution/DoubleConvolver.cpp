/*
 * Convolves one channel through three stages whose results are summed: the head on every call, the
 * middle once per H input samples and the tail once per T samples through
 * startBackgroundProcessing. Both init overloads go through initStages, which trims the response,
 * rounds the block sizes and sizes the buffers. process gathers input in tailInput one T-sample
 * block at a time and swaps work buffers into output buffers at each block boundary. reset and
 * clear wait for the tail job before touching its buffers.
 */
#include "convolution/DoubleConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane
{
namespace
{
constexpr float kTrimThreshold = 0.000001f;

// Smallest power of two not below n: 50 gives 64, 64 stays 64, and any n up to 1 gives 1.
std::int32_t nextPowerOfTwoAtLeast(std::int32_t n) noexcept
{
    std::int32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}
} // namespace

DoubleConvolver::DoubleConvolver() = default;

DoubleConvolver::~DoubleConvolver() = default;

bool DoubleConvolver::init(std::int32_t newHeadBlockSize, std::int32_t newTailBlockSize, const float* ir,
                           std::int32_t newIrLength)
{
    return initStages(newHeadBlockSize, newTailBlockSize, ir, newIrLength,
                      [ir](SingleConvolver& stage, std::int32_t blockSize, std::int32_t offset, std::int32_t length)
                      { stage.init(blockSize, ir + offset, length); });
}

bool DoubleConvolver::init(std::int32_t newHeadBlockSize, std::int32_t newTailBlockSize, const SharedResponse& ir,
                           int channel)
{
    // A null response or an out-of-range channel passes a null pointer of length 0, so initStages
    // returns true with the convolver not ready.
    const bool hasChannel = ir != nullptr && channel >= 0 && channel < ir->getNumChannels();
    return initStages(newHeadBlockSize, newTailBlockSize, hasChannel ? ir->getReadPointer(channel) : nullptr,
                      hasChannel ? ir->getNumSamples() : 0,
                      [&](SingleConvolver& stage, std::int32_t blockSize, std::int32_t offset, std::int32_t length)
                      { stage.init(ResponseCache::spectraFor(ir, channel, offset, length, blockSize)); });
}

template <typename InitStage>
bool DoubleConvolver::initStages(std::int32_t newHeadBlockSize, std::int32_t newTailBlockSize, const float* ir,
                                 std::int32_t newIrLength, InitStage&& initStage)
{
    ready = false;

    std::int32_t length = ir != nullptr ? std::max(0, newIrLength) : 0;
    while (length > 0 && std::abs(ir[length - 1]) < kTrimThreshold)
        --length;

    if (length == 0)
        return true;

    irLength = length;
    // For example, head 50 and tail 1000 become H = 64 and T = 1024, and a 3000-sample response
    // then splits into head [0, 1024), middle [1024, 2048) and a 952-sample tail from 2048.
    headBlockSize = nextPowerOfTwoAtLeast(newHeadBlockSize);
    tailBlockSize = nextPowerOfTwoAtLeast(newTailBlockSize);
    const std::int32_t h = headBlockSize;
    const std::int32_t t = tailBlockSize;
    const auto tailSamples = static_cast<std::uint64_t>(t);

    initStage(headConvolver, h, 0, std::min(t, length));

    if (length > t)
    {
        initStage(middleConvolver, h, t, std::min(t, length - t));
        middleWork.resize(tailSamples);
        middleOut.resize(tailSamples);
    }

    if (length > 2 * t)
    {
        initStage(tailConvolver, t, 2 * t, length - 2 * t);
        tailWork.resize(tailSamples);
        tailOut.resize(tailSamples);
        backgroundInput.resize(tailSamples);
    }

    // tailInput feeds both later stages, and process checks its storage to skip them when neither
    // exists.
    if (middleOut.hasStorage() || tailOut.hasStorage())
        tailInput.resize(tailSamples);

    tailInputFill = 0;
    outPosition = 0;
    ready = true;
    return true;
}

void DoubleConvolver::process(const float* input, float* output, std::int32_t count)
{
    if (!ready)
        return;

    headConvolver.process(input, output, count);

    if (!tailInput.hasStorage() || count <= 0)
        return;

    const std::int32_t h = headBlockSize;
    const std::int32_t t = tailBlockSize;
    const bool hasMiddle = middleOut.hasStorage();
    const bool hasTail = tailOut.hasStorage();
    std::int32_t processed = 0;

    while (processed < count)
    {
        // Each chunk ends at the next multiple of H: with H = 64 and 100 samples gathered, at most
        // 28 are taken, bringing the fill to 128. Because T is a multiple of H, the fill also
        // lands exactly on T.
        const std::int32_t chunk = std::min(count - processed, h - (tailInputFill % h));
        float* out = output + processed;

        if (hasMiddle)
            for (std::int32_t j = 0; j < chunk; ++j)
                out[j] += middleOut.data[outPosition + j];

        if (hasTail)
            for (std::int32_t j = 0; j < chunk; ++j)
                out[j] += tailOut.data[outPosition + j];

        outPosition += chunk;

        std::memcpy(tailInput.data + tailInputFill, input + processed, static_cast<std::size_t>(chunk) * sizeof(float));
        tailInputFill += chunk;

        if (hasMiddle && tailInputFill % h == 0)
        {
            const std::int32_t offset = tailInputFill - h;
            // Each H-sample piece is written at its own offset, so middleWork holds the whole
            // block's middle result once the fill reaches T.
            middleConvolver.process(tailInput.data + offset, middleWork.data + offset, h);

            if (tailInputFill == t)
                middleWork.swap(middleOut);
        }

        // Block k's input moves to backgroundInput here and is convolved into tailWork during
        // block k + 1. The swap at the end of that block puts it in tailOut, read during block k +
        // 2. The size checks let this run only while all three buffers hold T samples.
        if (hasTail && tailInputFill == t && backgroundInput.size == tailInput.size && tailWork.size == tailInput.size)
        {
            // Buffers change hands rather than contents: a copy here would pull every line the tail thread last
            // touched across cores in one block, while filling the returned buffer spreads that over T samples.
            waitForBackgroundProcessing();
            tailWork.swap(tailOut);
            tailInput.swap(backgroundInput);
            startBackgroundProcessing();
        }

        if (tailInputFill == t)
        {
            tailInputFill = 0;
            outPosition = 0;
        }

        processed += chunk;
    }
}

void DoubleConvolver::reset()
{
    // A tail job in flight still writes tailWork: let it finish before clearing.
    if (tailOut.hasStorage())
        waitForBackgroundProcessing();

    const bool wasReady = ready;
    ready = false;

    headConvolver.reset();
    middleConvolver.reset();
    tailConvolver.reset();

    middleWork.clear();
    middleOut.clear();
    tailWork.clear();
    tailOut.clear();
    tailInput.clear();
    backgroundInput.clear();

    ready = wasReady;
    tailInputFill = 0;
    outPosition = 0;
}

void DoubleConvolver::clear()
{
    if (tailOut.hasStorage())
        waitForBackgroundProcessing();

    ready = false;
    irLength = 0;
    tailInputFill = 0;
    outPosition = 0;

    // After resize(0), hasStorage is false, so the middle and tail stages report absent until the
    // next init.
    for (auto* buffer : {&middleWork, &middleOut, &tailWork, &tailOut, &tailInput, &backgroundInput})
        buffer->resize(0);

    headConvolver.clear();
    middleConvolver.clear();
    tailConvolver.clear();
}

// Here the tail block runs at once on the calling thread, and the wait has nothing to wait for.
// Both are virtual, so a subclass can run processBackgroundBlock elsewhere and block in the wait.
void DoubleConvolver::startBackgroundProcessing()
{
    processBackgroundBlock();
}

void DoubleConvolver::waitForBackgroundProcessing() {}

void DoubleConvolver::processBackgroundBlock()
{
    tailConvolver.process(backgroundInput.data, tailWork.data, tailBlockSize);
}
} // namespace orvane
