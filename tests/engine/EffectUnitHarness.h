#pragma once

#include "BinaryData.h"
#include "dsp/LinearRamp.h"
#include "engine/SpringReverb.h"

#include <JuceHeader.h>

#include <vector>

namespace fxtest
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;

// A Mix or Enable value ramp as the processor prepares it: 10 ms long, idle at the value.
inline orvane::LinearRamp settledRamp(float value, double sampleRate = kSampleRate)
{
    orvane::LinearRamp ramp;
    ramp.reset(sampleRate, 0.01);
    ramp.setCurrentAndTarget(value);
    return ramp;
}

// The spring reverb with the impulse response its owner, the processor, hands it.
struct EmbeddedSpringReverb : SpringReverb
{
    EmbeddedSpringReverb()
        : SpringReverb(BinaryData::Coilwave_stereo_wav, static_cast<std::size_t>(BinaryData::Coilwave_stereo_wavSize))
    {
    }
};

// Runs a unit's process over a stereo signal in host-sized blocks, in place.
template <typename Unit>
void processInBlocks(Unit& unit, std::vector<float>& left, std::vector<float>& right, orvane::LinearRamp& mix,
                     orvane::LinearRamp& enable, int blockSize = kBlockSize)
{
    const int total = static_cast<int>(left.size());

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin(blockSize, total - start);
        unit.process(left.data() + start, right.data() + start, n, mix, enable);
    }
}

inline float peakAbs(const std::vector<float>& data, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < data.size(); ++i)
        peak = juce::jmax(peak, std::abs(data[i]));
    return peak;
}

// Deterministic noise in -amplitude..amplitude.
inline std::vector<float> makeNoise(int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random(seed);
    std::vector<float> data(static_cast<size_t>(numSamples));
    for (auto& x : data)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return data;
}
} // namespace fxtest
