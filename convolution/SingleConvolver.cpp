#include "convolution/SingleConvolver.h"

#include "convolution/SpectralArithmetic.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane
{
namespace
{
constexpr int kBusyWaitMs = 110;
constexpr int kBusyWaitAttempts = 15;
} // namespace

SingleConvolver::SingleConvolver() = default;

SingleConvolver::~SingleConvolver() = default;

bool SingleConvolver::init(std::int32_t newBlockSize, const float* ir, std::int32_t irLength)
{
    for (int attempt = 0; busy.load() && attempt < kBusyWaitAttempts; ++attempt)
        juce::Time::waitForMillisecondCounter(juce::Time::getMillisecondCounter() + kBusyWaitMs);

    blockSize = newBlockSize;
    segmentSize = 2 * newBlockSize;
    segmentCount =
        static_cast<std::int32_t>(std::ceil(static_cast<float>(irLength) / static_cast<float>(newBlockSize)));
    complexSize = AudioFFT::ComplexSize(static_cast<std::size_t>(segmentSize));
    fft.init(static_cast<std::size_t>(segmentSize));
    fftBuffer.resize(static_cast<std::uint64_t>(segmentSize));

    for (std::int32_t k = 0; k < segmentCount; ++k)
    {
        auto segment = std::make_unique<SplitComplex>();
        segment->resize(complexSize);
        segments.push_back(std::move(segment));
    }

    for (std::int32_t k = 0; k < segmentCount; ++k)
    {
        const std::int32_t start = k * newBlockSize;
        const std::int32_t count = std::min(newBlockSize, irLength - start);
        fftBuffer.clear();
        std::memcpy(fftBuffer.data, ir + start, static_cast<std::size_t>(count) * sizeof(float));

        auto spectrum = std::make_unique<SplitComplex>();
        spectrum->resize(complexSize);
        fft.fft(fftBuffer.data, spectrum->re.data, spectrum->im.data);
        irSegments.push_back(std::move(spectrum));
    }

    accumulated.resize(complexSize);
    conv.resize(complexSize);
    overlap.resize(static_cast<std::uint64_t>(newBlockSize));
    inputBuffer.resize(static_cast<std::uint64_t>(newBlockSize));
    fftBuffer.clear();
    current = 0;
    inputFill = 0;
    ready = true;
    return true;
}

void SingleConvolver::process(const float* input, float* output, std::int32_t count)
{
    juce::ScopedNoDenormals noDenormals;

    if (segmentCount == 0 || !ready || count <= 0)
        return;

    const auto bins = static_cast<std::int32_t>(complexSize);
    const auto blockBytes = static_cast<std::size_t>(blockSize) * sizeof(float);
    std::int32_t processed = 0;

    while (processed < count)
    {
        const std::int32_t chunk = std::min(count - processed, blockSize - inputFill);
        std::memcpy(inputBuffer.data + inputFill, input + processed, static_cast<std::size_t>(chunk) * sizeof(float));

        std::memcpy(fftBuffer.data, inputBuffer.data, blockBytes);
        std::memset(fftBuffer.data + blockSize, 0, blockBytes);
        auto& currentSegment = *segments[static_cast<std::size_t>(current)];
        fft.fft(fftBuffer.data, currentSegment.re.data, currentSegment.im.data);

        if (inputFill == 0)
        {
            accumulated.clear();

            for (std::int32_t i = 1; i < segmentCount; ++i)
            {
                std::int32_t index = i + current;
                if (index >= segmentCount)
                    index -= segmentCount;

                complexMultiplyAccumulate(accumulated, *irSegments[static_cast<std::size_t>(i)],
                                          *segments[static_cast<std::size_t>(index)]);
            }
        }

        std::memcpy(conv.re.data, accumulated.re.data, static_cast<std::size_t>(bins) * sizeof(float));
        std::memcpy(conv.im.data, accumulated.im.data, static_cast<std::size_t>(bins) * sizeof(float));
        complexMultiplyAccumulate(conv, currentSegment, *irSegments[0]);

        fft.ifft(fftBuffer.data, conv.re.data, conv.im.data);
        sum(output + processed, fftBuffer.data + inputFill, overlap.data + inputFill, chunk);

        inputFill += chunk;

        if (inputFill == blockSize)
        {
            inputBuffer.clear();
            inputFill = 0;
            std::memcpy(overlap.data, fftBuffer.data + blockSize, blockBytes);
            current = (current > 0 ? current : segmentCount) - 1;
        }

        processed += chunk;
    }
}

void SingleConvolver::reset()
{
    const bool wasReady = ready;
    ready = false;
    busy = true;

    for (auto& segment : segments)
        segment->clear();

    fftBuffer.clear();
    overlap.clear();
    inputBuffer.clear();
    accumulated.clear();
    conv.clear();

    ready = wasReady;
    current = 0;
    busy = false;
}

void SingleConvolver::clear()
{
    ready = false;
    blockSize = segmentSize = segmentCount = 0;
    complexSize = 0;
    current = inputFill = 0;
    segments.clear();
    irSegments.clear();
    accumulated.resize(0);
    conv.resize(0);
    fftBuffer.resize(0);
    overlap.resize(0);
    inputBuffer.resize(0);
}
} // namespace orvane
