/*
 * Checks the partitioned convolver against a plain double-precision direct convolution, feeding
 * seeded noise through it in calls of irregular length. Further tests pin down several behaviours:
 * how init trims near-silent ends and rounds the block sizes, that a silent or empty response
 * leaves the output buffer alone, and that reset clears the input history but keeps the response.
 * The last test checks that the tail stage's thread lives and dies with the object and that the
 * audio calls neither allocate nor lock.
 */
#include "convolution/Convolver.h"
#include "convolution/DoubleConvolver.h"
#include "support/RealtimeCheck.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
// Seeded uniform noise in [-1, 1) whose envelope shrinks by the factor 1 - decayPerSample each
// sample. With decayPerSample = 4 / n the last sample's envelope is about e^-4, near 0.018, and
// the default of 0 keeps it flat.
std::vector<float> noise(int n, unsigned seed, float decayPerSample = 0.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n));
    float envelope = 1.0f;
    for (auto& v : x)
    {
        v = dist(rng) * envelope;
        envelope *= 1.0f - decayPerSample;
    }
    return x;
}

// Reference output y[n] = sum of h[k] * x[n - k] for k from 0 to min(n, h.size() - 1), summed in
// double and cut at the input's length. It therefore has no latency and drops whatever would ring
// past the input's end.
std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        const std::size_t kMax = std::min(n + 1, h.size());
        for (std::size_t k = 0; k < kMax; ++k)
            acc += static_cast<double>(h[k]) * static_cast<double>(x[n - k]);
        y[n] = acc;
    }
    return y;
}

// Runs the input through in calls whose lengths cycle through the pattern.
std::vector<float> runInCalls(orvane::DoubleConvolver& convolver, const std::vector<float>& x,
                              const std::vector<int>& pattern)
{
    std::vector<float> y(x.size(), 0.0f);
    std::size_t position = 0, call = 0;
    while (position < x.size())
    {
        // The last call is shortened to what is left: 3000 samples with the pattern {1, 7, 300,
        // 4096} end with a call of 2692.
        const auto count =
            std::min<std::size_t>(static_cast<std::size_t>(pattern[call++ % pattern.size()]), x.size() - position);
        convolver.process(x.data() + position, y.data() + position, static_cast<std::int32_t>(count));
        position += count;
    }
    return y;
}

int countThreads()
{
    // Each thread of the process has one directory under the Linux procfs path /proc/self/task, so
    // counting them counts threads.
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}

// One stage-layout scenario: the head and tail block sizes passed to init, the response and input
// lengths, and the call-length pattern for runInCalls.
struct StageCase
{
    int head, tail, irLength, inputLength;
    std::vector<int> calls;
};
} // namespace

TEST(Convolver, MatchesDirectConvolutionWithoutLatencyForAnyCallLengths)
{
    const std::vector<StageCase> cases{
        {16, 64, 1000, 3000, {1, 7, 300, 4096}},         // all three stages
        {32, 128, 200, 1500, {5, 32, 1, 129}},           // head and middle only
        {1, 8, 50, 400, {3, 1, 17}},                     // one-sample partitions
        {4, 16, 300, 1000, {3, 4, 9}},                   // the smallest partitions on a vector boundary
        {64, 8192, 30000, 40000, {1, 7, 300, 4096, 64}}, // the engine's sizes at a 64-sample block
    };

    for (const auto& c : cases)
    {
        const auto h = noise(c.irLength, 1, 4.0f / static_cast<float>(c.irLength));
        const auto x = noise(c.inputLength, 2);
        const auto reference = directConvolution(x, h);

        orvane::Convolver convolver;
        convolver.init(c.head, c.tail, h.data(), c.irLength);
        ASSERT_TRUE(convolver.isReady());
        // The tail stage is expected exactly when the response is longer than two tail blocks, so
        // the 200-sample response with a 128-sample tail must not get one.
        EXPECT_EQ(convolver.hasTailStage(), c.irLength > 2 * c.tail);

        const auto y = runInCalls(convolver, x, c.calls);

        double peak = 0.0, worst = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            peak = std::max(peak, std::abs(reference[n]));
            worst = std::max(worst, std::abs(y[n] - reference[n]));
        }
        // The allowed error grows with the square root of the number of head blocks in the
        // response. The first case allows 2e-6 * sqrt(1000 / 16), about 1.6e-5, times the output's
        // peak.
        EXPECT_LT(worst, 2e-6 * peak * std::sqrt(static_cast<double>(c.irLength) / c.head))
            << "head " << c.head << " tail " << c.tail << " worst " << worst << " peak " << peak;
    }
}

TEST(Convolver, UnitImpulsePassesTheInputThroughForAnyBlockPattern)
{
    std::vector<float> ir(20000, 0.0f);
    ir[0] = 1.0f;
    ir.back() = 0.5e-6f; // trimmed away
    const auto x = noise(5000, 7);

    for (const auto& pattern : std::vector<std::vector<int>>{{1}, {7, 300}, {512}, {4096, 1, 13}})
    {
        orvane::Convolver convolver;
        convolver.init(256, 8192, ir.data(), static_cast<std::int32_t>(ir.size()));
        // Trimming leaves only the impulse, so the output must equal the input sample for sample
        // in every call pattern, with no delay.
        EXPECT_EQ(convolver.getIrLength(), 1);
        const auto y = runInCalls(convolver, x, pattern);
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y[n], x[n], 1e-6) << "sample " << n;
    }
}

// Near-silent padding of 0.9e-6 is expected to be trimmed off, and head and tail sizes rounded up
// to powers of two (500 to 512, 9000 to 16384, 0 to 1). Stages are chosen by the trimmed length:
// 5000 samples under an 8192 tail get no middle stage, while 10000 do.
TEST(Convolver, TrimsSilenceAndChoosesStagesAndSizes)
{
    struct Case
    {
        int head, tail, loudSamples, quietSamples;
        int expectedHead, expectedTail, expectedLength;
        bool middle, tail3;
    };
    const std::vector<Case> cases{
        {512, 8192, 5000, 100000, 512, 8192, 5000, false, false},
        {512, 8192, 10000, 0, 512, 8192, 10000, true, false},
        {512, 8192, 16385, 0, 512, 8192, 16385, true, true},
        {500, 9000, 100, 0, 512, 16384, 100, false, false},
        {0, 8, 10, 0, 1, 8, 10, true, false},
        {1, 8, 17, 0, 1, 8, 17, true, true},
    };

    for (const auto& c : cases)
    {
        auto ir = noise(c.loudSamples, 3);
        // A loud last sample marks where trimming must stop, so the expected length is exactly
        // loudSamples.
        ir.back() = 0.5f;
        ir.resize(static_cast<std::size_t>(c.loudSamples + c.quietSamples), 0.9e-6f);

        orvane::DoubleConvolver convolver;
        convolver.init(c.head, c.tail, ir.data(), static_cast<std::int32_t>(ir.size()));
        EXPECT_EQ(convolver.getHeadBlockSize(), c.expectedHead);
        EXPECT_EQ(convolver.getTailBlockSize(), c.expectedTail);
        EXPECT_EQ(convolver.getIrLength(), c.expectedLength);
        EXPECT_EQ(convolver.hasMiddleStage(), c.middle);
        EXPECT_EQ(convolver.hasTailStage(), c.tail3);
    }
}

TEST(Convolver, SilentOrEmptyResponseLeavesTheOutputUntouched)
{
    std::vector<float> quiet(3000, 0.9e-6f);
    std::vector<float> input(300, 1.0f), output(300, 42.0f);

    orvane::Convolver silent;
    silent.init(64, 8192, quiet.data(), 3000);
    orvane::Convolver empty;
    empty.init(64, 8192, quiet.data(), 0);

    // Neither convolver is ready, and process must leave the 42s in place rather than write
    // silence.
    for (auto* convolver : {&silent, &empty})
    {
        EXPECT_FALSE(convolver->isReady());
        convolver->process(input.data(), output.data(), 300);
        EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float v) { return v == 42.0f; }));
    }
}

TEST(Convolver, ResetForgetsThePastButKeepsTheResponse)
{
    const auto h = noise(700, 5, 0.004f);
    const auto before = noise(1234, 6);
    const auto after = noise(2000, 8);

    orvane::Convolver convolver;
    convolver.init(16, 64, h.data(), 700);
    runInCalls(convolver, before, {37});
    // The response survives reset, so the later output must match a convolution of the new input
    // alone, with nothing of the 1234 earlier samples ringing on.
    convolver.reset();
    EXPECT_TRUE(convolver.isReady());

    const auto y = runInCalls(convolver, after, {11, 300});
    const auto reference = directConvolution(after, h);
    for (std::size_t n = 0; n < after.size(); ++n)
        ASSERT_NEAR(y[n], reference[n], 2e-5) << "sample " << n;
}

TEST(Convolver, TailRunsOnItsOwnThreadWhichStopsWithTheConvolver)
{
    const int threadsBefore = countThreads();

    {
        auto convolver = std::make_unique<orvane::Convolver>();
        // Constructing the convolver starts one thread before init is called.
        EXPECT_EQ(countThreads(), threadsBefore + 1);

        // The first wait returns at once: nothing is in flight yet.
        convolver->waitForBackgroundProcessing();

        const auto h = noise(40000, 9, 0.0001f);
        convolver->init(64, 8192, h.data(), 40000);
        ASSERT_TRUE(convolver->hasTailStage());

        // Eight tail hand-overs: the audio thread neither allocates nor locks, whether the tail is ready or not.
        constexpr int kHandOvers = 8;
        const auto x = noise(8192 * kHandOvers, 10);
        std::vector<float> y(x.size());
        // Only the process calls fall inside the check's scope; init runs before it.
        kav41test::ScopedRealtimeCheck check;
        for (std::size_t n = 0; n < x.size(); n += 64)
            convolver->process(x.data() + n, y.data() + n, 64);
        EXPECT_EQ(check.allocations(), 0);
        EXPECT_EQ(check.locks(), 0);
    }

    // Leaving the scope destroys the convolver, which must also end its thread.
    EXPECT_EQ(countThreads(), threadsBefore);
}
