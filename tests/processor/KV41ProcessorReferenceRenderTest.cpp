// The whole instrument with everything on (both ensembles with their noise, all four effects, drift and vibrato),
// eight keys held, at fixed seeds and uneven block sizes, checked against a stored render: any change of a law shows
// here, float rounding does not. Run with KAV41_PRINT_REFERENCE=1 to print a new table.

#include "processor/KV41ProcessorTestSupport.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
using kav41test::ProcessorTest;

constexpr double kSampleRate = 48000.0;
constexpr int kMaxBlockSize = 256;
constexpr int kTotalSamples = 48000;
constexpr int kStride = 240; // every 240th sample is compared
constexpr int kCompared = kTotalSamples / kStride;
constexpr int kLowestKey = 36, kKeys = 8;
// The chain magnifies rounding: one unit in the last place more on every value of the strings' saturation moves
// samples of this render by up to 8.4e-5. Float rounding stays below this; a changed law lands far above it.
constexpr float kTolerance = 4.0e-4f;

#include "KV41ProcessorReferenceRender.inc"

class KV41ProcessorReferenceRender : public ProcessorTest
{
protected:
    void SetUp() override { writeProductSettings("BBDNoise=\"1\""); }

    // Both channels, every sample.
    std::array<std::vector<float>, 2> render(kav41test::ScopedRealtimeCheck* check = nullptr)
    {
        KV41Processor processor;
        processor.setRandomSeeds(41);
        for (auto [name, value] : {std::pair{"Strings 4", 1.0f},
                                   {"Organ II", 1.0f},
                                   {"Organ Ensemble", 1.0f},
                                   {"Strings Ensemble", 1.0f},
                                   {"Drive Enable", 1.0f},
                                   {"Echo Enable", 1.0f},
                                   {"Phaser Enable", 1.0f},
                                   {"Spring Enable", 1.0f},
                                   {"Echo Sync", 0.0f},
                                   {"Echo Rate", 0.8f},
                                   {"Oscillators Drift Amount", 1.0f},
                                   {"Vibrato Depth", 0.5f},
                                   {"Vibrato Delay Time", 0.0f}})
            set(processor, name, value);
        prepare(processor, kSampleRate, kMaxBlockSize);

        std::array<std::vector<float>, 2> result{std::vector<float>(kTotalSamples), std::vector<float>(kTotalSamples)};
        juce::AudioBuffer<float> buffer(2, kMaxBlockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        const int blockSizes[] = {64, 17, 256, 1, 128, 61};

        for (int start = 0, block = 0; start < kTotalSamples; ++block)
        {
            const int length = std::min(blockSizes[block % 6], kTotalSamples - start);
            midi.clear();
            if (block == 0)
                for (int key = 0; key < kKeys; ++key)
                    midi.addEvent(juce::MidiMessage::noteOn(1, kLowestKey + key, 0.8f), 0);

            // The second half turns the phaser's and the echo's feedback up and the drive hard.
            if (start >= kTotalSamples / 2 && start - blockSizes[(block + 5) % 6] < kTotalSamples / 2)
                for (auto [name, value] :
                     {std::pair{"Phaser Feedback", 0.9f}, {"Echo Feedback", 0.7f}, {"Drive Amount", 0.9f}})
                    set(processor, name, value);

            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, length);
            if (check != nullptr && start > kTotalSamples / 4)
            {
                const auto allocations = check->allocations(), locks = check->locks();
                processor.processBlock(view, midi);
                EXPECT_EQ(check->allocations(), allocations) << start;
                EXPECT_LE(check->locks(), locks + 1) << start; // the keyboard state's own lock, once per block
            }
            else
            {
                processor.processBlock(view, midi);
            }
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n(view.getReadPointer(ch), length, result[(size_t)ch].begin() + start);
            start += length;
        }
        return result;
    }
};
} // namespace

TEST_F(KV41ProcessorReferenceRender, EverythingOnMatchesTheStoredRender)
{
    const auto output = render();

    if (std::getenv("KAV41_PRINT_REFERENCE") != nullptr)
        for (int ch = 0; ch < 2; ++ch)
        {
            std::printf("{{");
            for (int i = 0; i < kCompared; ++i)
                std::printf("%.9ef%s", output[(size_t)ch][(size_t)(i * kStride)], i + 1 < kCompared ? ", " : "}},\n");
        }

    float largest = 0.0f, peak = 0.0f;
    for (size_t ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kCompared; ++i)
        {
            const float expected = kReference[ch][(size_t)i];
            const float actual = output[ch][(size_t)(i * kStride)];
            EXPECT_NEAR(actual, expected, kTolerance) << "channel " << ch << ", sample " << i * kStride;
            largest = std::max(largest, std::abs(actual - expected));
            peak = std::max(peak, std::abs(expected));
        }
    EXPECT_GT(peak, 0.05f); // the keys sound through the chain
    std::printf("largest difference from the stored render: %g (peak %g)\n", largest, peak);
}

TEST_F(KV41ProcessorReferenceRender, EverythingOnNeitherAllocatesNorLocks)
{
    kav41test::ScopedRealtimeCheck check;
    render(&check);
}
