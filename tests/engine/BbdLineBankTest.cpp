#include "engine/BbdLineBank.h"
#include "engine/BbdLine.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

// The four-lane bank against four scalar BbdLines driven the same way: the bank is the scalar law, side by side.
namespace
{
constexpr int kLines = BbdLineBank::kNumLines;
constexpr int kMaxDelaySamples = 19200;
constexpr float kLowestModulation = -2.0f; // the ensemble's bound

struct Case
{
    double sampleRate;
    int stages;
    float cutoffScale, holdMix;
};

struct Signals
{
    std::vector<float> modulation, input; // kLines values per sample
};

// Each line sweeps at its own rate and phase through and past the nominal -1..+1, and carries its own tone plus a
// little noise.
Signals makeSignals(int numSamples, double sampleRate)
{
    Signals s{std::vector<float>((size_t)(numSamples * kLines)), std::vector<float>((size_t)(numSamples * kLines))};
    juce::Random random(19);
    for (int i = 0; i < numSamples; ++i)
        for (int k = 0; k < kLines; ++k)
        {
            const double t = i / sampleRate;
            const auto index = (size_t)(i * kLines + k);
            s.modulation[index] =
                (float)(1.1 * std::sin(2.0 * juce::MathConstants<double>::pi * (0.7 + 2.3 * k) * t + k));
            s.input[index] = (float)(0.45 * std::sin(2.0 * juce::MathConstants<double>::pi * (220.0 + 310.0 * k) * t)) +
                             0.05f * (random.nextFloat() - 0.5f);
        }
    return s;
}

// The scalar reference: clock from the bank's sweep law, delay and filters updated each sample, read before write.
std::vector<float> runScalarLines(const Case& c, const BbdLineBank& law, const Signals& s, int resetAt)
{
    std::array<std::unique_ptr<BbdLine>, kLines> lines;
    for (auto& line : lines)
    {
        line = std::make_unique<BbdLine>(kMaxDelaySamples);
        line->prepare(512, 1, c.sampleRate);
        line->setStages(c.stages);
        line->setCutoffScale(c.cutoffScale);
        line->setHoldMix(c.holdMix);
    }

    std::vector<float> output(s.input.size());
    for (size_t i = 0; i < s.input.size() / kLines; ++i)
    {
        if ((int)i == resetAt)
            for (auto& line : lines)
                line->reset();

        for (size_t k = 0; k < (size_t)kLines; ++k)
        {
            lines[k]->setClockFrequency(law.clockFrequencyFor(s.modulation[i * kLines + k]));
            lines[k]->updateDelay(0);
            output[i * kLines + k] = lines[k]->readSample(0);
            lines[k]->writeSample(0, s.input[i * kLines + k]);
        }
    }
    return output;
}

std::vector<float> runBank(BbdLineBank& bank, const Signals& s, int resetAt)
{
    std::vector<float> output(s.input.size());
    const int numSamples = (int)s.input.size() / kLines;
    // Odd chunk lengths, and a reset at a chunk boundary.
    for (int start = 0; start < numSamples;)
    {
        if (start == resetAt)
            bank.reset();
        int length = std::min({start % 3 == 0 ? 97 : 31, numSamples - start});
        if (start < resetAt)
            length = std::min(length, resetAt - start);
        const auto offset = (size_t)(start * kLines);
        bank.process(s.modulation.data() + offset, s.input.data() + offset, output.data() + offset, length);
        start += length;
    }
    return output;
}
} // namespace

TEST(BbdLineBank, RendersWhatFourScalarLinesRenderWithinFloatRounding)
{
    // Line outputs stay within +-1 (soft clip); float spacing there is 6e-8 and the eight filter poles let rounding
    // differences grow a little. A wrong tap, clock or hold moves samples by far more.
    constexpr float kTolerance = 1.0e-6f;
    constexpr int kSamples = 12000, kResetAt = 7000;

    const Case cases[] = {{48000.0, 512, 0.75f, 0.25f}, {48000.0, 256, 1.1f, 0.5f},   {44100.0, 1024, 1.35f, 1.0f},
                          {96000.0, 512, 1.1f, 0.5f},   {22050.0, 512, 0.75f, 0.25f}, {48000.0, 64, 0.0f, 0.5f},
                          {48000.0, 4096, 1.1f, 0.5f}};

    for (const auto& c : cases)
    {
        BbdLineBank bank(kMaxDelaySamples);
        bank.setStages(c.stages);
        bank.setCutoffScale(c.cutoffScale);
        bank.setHoldMix(c.holdMix);
        bank.prepare(c.sampleRate, kLowestModulation);

        const auto signals = makeSignals(kSamples, c.sampleRate);
        const auto expected = runScalarLines(c, bank, signals, kResetAt);
        const auto actual = runBank(bank, signals, kResetAt);

        float peak = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            peak = std::max(peak, std::abs(expected[i]));
            ASSERT_NEAR(actual[i], expected[i], kTolerance) << "rate " << c.sampleRate << ", stages " << c.stages
                                                            << ", sample " << i / kLines << ", line " << i % kLines;
        }
        EXPECT_GT(peak, 0.2f) << "the lines carried signal";
    }
}

TEST(BbdLineBank, MemorySizedByTheClockLawRendersWhatTheFullMemoryRenders)
{
    // The modulation sweeps between the deepest value the memory is sized for and past the shortest period, and
    // dwells at both ends: the longest delay is read for thousands of samples at a time, at the highest and lowest
    // rates and at stage counts from the lowest clock (64 stages) up.
    constexpr int kFullMemory = 192000;
    constexpr int kSamples = 30000, kResetAt = 17000;
    const Case cases[] = {{192000.0, 64, 0.75f, 0.25f}, {192000.0, 4096, 1.1f, 0.5f}, {96000.0, 512, 1.1f, 0.5f},
                          {48000.0, 512, 0.75f, 0.25f}, {44100.0, 64, 1.35f, 1.0f},   {8000.0, 512, 0.75f, 0.25f}};

    for (const auto& c : cases)
    {
        auto signals = makeSignals(kSamples, c.sampleRate);
        for (size_t i = 0; i < signals.modulation.size(); ++i)
            signals.modulation[i] = juce::jlimit(kLowestModulation, 1.1f, 2.0f * signals.modulation[i] - 0.6f);

        BbdLineBank sized(kFullMemory), full(kFullMemory);
        for (auto* bank : {&sized, &full})
        {
            bank->setStages(c.stages);
            bank->setCutoffScale(c.cutoffScale);
            bank->setHoldMix(c.holdMix);
        }
        sized.prepare(c.sampleRate, kLowestModulation);
        full.prepare(c.sampleRate, -1.0e9f);
        ASSERT_EQ(full.getLongestDelaySamples(), kFullMemory);
        // 8.4 ms at -1, 10.3 ms at -2: a few thousand samples at most.
        EXPECT_LT(sized.getLongestDelaySamples(), 0.011 * c.sampleRate + 3.0) << c.sampleRate;

        const auto expected = runBank(full, signals, kResetAt);
        const auto actual = runBank(sized, signals, kResetAt);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "rate " << c.sampleRate << ", stages " << c.stages << ", sample "
                                              << i / kLines << ", line " << i % kLines;
    }
}

TEST(BbdLineBank, ResetSilencesEveryLine)
{
    BbdLineBank bank(kMaxDelaySamples);
    bank.prepare(48000.0, kLowestModulation);
    const auto signals = makeSignals(4000, 48000.0);
    std::vector<float> output(signals.input.size());
    bank.process(signals.modulation.data(), signals.input.data(), output.data(), 4000);
    ASSERT_GT(std::abs(output[output.size() - 1]) + std::abs(output[output.size() - 3]), 0.0f);

    bank.reset();
    const std::vector<float> silence(signals.input.size(), 0.0f);
    bank.process(signals.modulation.data(), silence.data(), output.data(), 4000);
    for (float y : output)
        ASSERT_EQ(y, 0.0f);
}

TEST(BbdLineBank, ProcessingNeitherAllocatesNorLocks)
{
    BbdLineBank bank(kMaxDelaySamples);
    bank.prepare(48000.0, kLowestModulation);
    const auto signals = makeSignals(512, 48000.0);
    std::vector<float> output(signals.input.size());

    kav41test::ScopedRealtimeCheck check;
    for (int block = 0; block < 8; ++block)
        bank.process(signals.modulation.data(), signals.input.data(), output.data(), 512);
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}
