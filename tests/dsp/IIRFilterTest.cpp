/*
 * Tests the IIR filter wrapper against its own coefficient designs, and checks when it stays
 * silent, when it redesigns and that it keeps no heap or lock use on the processing path. Design
 * parameters (type, frequency, Q, gain) and raw coefficient sets both feed one filter. The tests
 * show that a parameter change only takes effect at the next processed sample, and that prepare
 * must run before any output is produced. Block processing is checked against a per-sample
 * reference built from processSample on each channel.
 */
#include "dsp/IIRFilter.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <vector>

// Explicit instantiation compiles every member for float and double, so template errors show up
// even in members no test calls.
template class orvane::IIRFilter<float>;
template class orvane::IIRFilter<double>;

namespace
{
using Filter = orvane::IIRFilter<float>;
using Coefficients = orvane::IIRCoefficients<float>;

constexpr double kSampleRate = 48000.0;

// Uniform noise in [-1, 1); a fixed seed gives the same sequence on every run, so two filters can
// be fed identical input.
std::vector<float> noise(int numSamples, int seed)
{
    juce::Random random(seed);
    std::vector<float> out((size_t)numSamples);
    for (auto& x : out)
        x = random.nextFloat() * 2.0f - 1.0f;
    return out;
}

// Per-sample reference path: each input goes through processSample on one channel, in order, so
// filter state carries from one call to the next.
std::vector<float> runSamples(Filter& filter, int channel, const std::vector<float>& input)
{
    std::vector<float> out;
    for (float x : input)
        out.push_back(filter.processSample(channel, x));
    return out;
}
} // namespace

TEST(IIRFilter, DesignedTypesShapeSines)
{
    struct Case
    {
        int type;
        float frequency, q, gain;
        double probeHz;
    };
    const std::vector<Case> cases{
        {Filter::firstOrderLowPass, 1000.0f, 0.7f, 1.0f, 1000.0},
        {Filter::firstOrderHighPass, 1000.0f, 0.7f, 1.0f, 300.0},
        {Filter::lowPass, 1000.0f, 2.0f, 1.0f, 1000.0},
        {Filter::bandPass, 2000.0f, 4.0f, 1.0f, 2200.0},
        {Filter::highPass, 1000.0f, 0.7f, 1.0f, 500.0},
        {Filter::notch, 1000.0f, 1.0f, 1.0f, 1500.0},
        {Filter::peak, 1000.0f, 1.0f, 4.0f, 1000.0},
        {Filter::lowShelf, 500.0f, 0.7f, 0.25f, 100.0},
        {Filter::highShelf, 4000.0f, 0.7f, 3.0f, 12000.0},
        {Filter::tilt, 1000.0f, 0.7f, 2.0f, 200.0},
    };

    // Each case measures a sine at one probe frequency after filtering and compares it with the
    // magnitude that the matching coefficient design predicts there.
    for (const auto& tc : cases)
    {
        Filter filter;
        filter.setType(tc.type);
        filter.setFrequency(tc.frequency);
        filter.setQ(tc.q);
        filter.setGain(tc.gain);
        // prepare runs after the parameters are set, so the first processed sample already uses
        // the designed set.
        filter.prepare(kSampleRate, 512, 1);

        auto signal = kav41test::makeSine(tc.probeHz, kSampleRate, 24000);
        juce::AudioBuffer<float> buffer(1, (int)signal.size());
        buffer.copyFrom(0, 0, signal.data(), (int)signal.size());
        filter.process(juce::dsp::AudioBlock<float>(buffer));

        // The first 4800 samples (0.1 s at 48 kHz) are skipped so the start-up transient has died
        // down; the remaining 19200 samples are measured.
        const auto* settled = buffer.getReadPointer(0) + 4800;
        const double measured = kav41test::toneAmplitude(settled, 19200, tc.probeHz, kSampleRate);

        const auto expected = [&]
        {
            using C = Coefficients;
            switch (tc.type)
            {
                case Filter::firstOrderLowPass:
                    return C::makeFirstOrderLowPass(kSampleRate, tc.frequency);
                case Filter::firstOrderHighPass:
                    return C::makeFirstOrderHighPass(kSampleRate, tc.frequency);
                case Filter::lowPass:
                    return C::makeLowPass(kSampleRate, tc.frequency, tc.q);
                case Filter::bandPass:
                    return C::makeBandPass(kSampleRate, tc.frequency, tc.q);
                case Filter::highPass:
                    return C::makeHighPass(kSampleRate, tc.frequency, tc.q);
                case Filter::notch:
                    return C::makeNotch(kSampleRate, tc.frequency, tc.q);
                case Filter::peak:
                    return C::makePeakFilter(kSampleRate, tc.frequency, tc.q, tc.gain);
                case Filter::lowShelf:
                    return C::makeLowShelf(kSampleRate, tc.frequency, tc.q, tc.gain);
                case Filter::highShelf:
                    return C::makeHighShelf(kSampleRate, tc.frequency, tc.q, tc.gain);
                // Only tilt is left in the case list, so the default branch stands for it.
                default:
                    return C::makeTilt(kSampleRate, tc.frequency, tc.q, tc.gain);
            }
        }();
        EXPECT_NEAR(measured, expected.getMagnitudeForFrequency(tc.probeHz, kSampleRate), 2.0e-3) << "type " << tc.type;
    }
}

// Until prepare, processSample returns 0 and process leaves the block as it was, even with a
// nonzero-gain set installed.
TEST(IIRFilter, SilentUntilPreparedAndForUnknownTypes)
{
    Filter filter;
    filter.setCoefficients(Coefficients(2.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(filter.processSample(0, 1.0f), 0.0f);

    juce::AudioBuffer<float> buffer(2, 16);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 0.5f, 16);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(1), 0.5f, 16);
    filter.process(juce::dsp::AudioBlock<float>(buffer));
    EXPECT_EQ(buffer.getSample(0, 15), 0.5f) << "an unprepared filter leaves the block alone";

    // Type 12 lies above the 0 to 11 range used elsewhere; it yields an order-0 design, so samples
    // come out as 0 and blocks pass untouched.
    filter.setType(12);
    filter.prepare(kSampleRate, 512, 2);
    EXPECT_EQ(filter.processSample(1, 1.0f), 0.0f);
    filter.process(juce::dsp::AudioBlock<float>(buffer));
    EXPECT_EQ(buffer.getSample(1, 15), 0.5f) << "the order-0 design leaves the block alone";
    EXPECT_EQ(filter.getFilterOrder(), 0);
}

TEST(IIRFilter, DesignParametersReplaceAnInstalledSetLazily)
{
    Filter filter, reference;
    filter.prepare(kSampleRate, 512, 1);
    reference.prepare(kSampleRate, 512, 1);

    // Numerator 2, denominator 1 gives a first-order set whose response to an impulse of 1 is 2.
    filter.setCoefficients(Coefficients(2.0f, 0.0f, 1.0f, 0.0f)); // gain 2, order 1
    EXPECT_EQ(filter.processSample(0, 1.0f), 2.0f);

    // Preparing again at the same channel count keeps the installed set.
    filter.prepare(kSampleRate, 512, 1);
    EXPECT_EQ(filter.processSample(0, 1.0f), 2.0f);

    // Clearing the state makes the filter's history match the unused reference, so the two outputs
    // can be compared exactly.
    filter.reset();
    filter.setFrequency(1000.0f); // back to the default design (second-order lowpass)
    EXPECT_EQ(filter.getFilterOrder(), 1) << "the redesign waits for the next sample";

    reference.setFrequency(1000.0f);
    const auto input = noise(64, 1);
    // Exact equality shows the redesign is the same default second-order lowpass that reference
    // gets from setFrequency(1000).
    EXPECT_EQ(runSamples(filter, 0, input), runSamples(reference, 0, input));
    EXPECT_EQ(filter.getFilterOrder(), 2);
}

TEST(IIRFilter, InstallingKeepsTheSharedStateEntries)
{
    struct Case
    {
        const char* name;
        Coefficients next;
        std::vector<float> expected; // output for silence after reset(1) under a second-order set
    };
    const std::vector<Case> cases{
        {"same order", Coefficients(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f), {1.0f, 1.0f, 0.0f, 0.0f}},
        {"higher order", Coefficients(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f), {1.0f, 1.0f, 0.0f, 0.0f}},
        {"lower order", Coefficients(0.0f, 0.0f, 1.0f, 0.0f), {1.0f, 0.0f, 0.0f, 0.0f}},
    };

    for (const auto& tc : cases)
    {
        Filter filter;
        // A second-order set is installed before prepare, then reset(1) fills its state with ones.
        filter.setCoefficients(Coefficients(1.0f, 0.5f, 0.25f, 1.0f, 0.1f, 0.2f));
        filter.prepare(kSampleRate, 512, 1);
        filter.reset(1.0f);

        std::vector<float> out(4);
        {
            kav41test::ScopedRealtimeCheck check;
            // Each new set has every numerator and feedback term at zero, so silence in gives out
            // only what the state held. Two leading ones mean both second-order entries survive
            // the switch, a third-order set adds an entry that holds nothing, and a first-order
            // set keeps only one.
            filter.setCoefficients(tc.next);
            for (auto& y : out)
                y = filter.processSample(0, 0.0f);
            EXPECT_EQ(check.allocations(), 0) << tc.name;
        }
        EXPECT_EQ(out, tc.expected) << tc.name;
    }
}

TEST(IIRFilter, BlockAndSampleProcessingAgreeForEveryOrder)
{
    // One set per order from 1 to 4; the last is built from 5-entry arrays with order 4.
    const std::vector<Coefficients> sets{
        Coefficients(0.2f, 0.3f, 1.0f, -0.5f),
        Coefficients::makeLowPass(kSampleRate, 3000.0f, 1.5f),
        Coefficients(0.1f, 0.2f, 0.2f, 0.1f, 1.0f, -0.9f, 0.4f, -0.05f),
        []
        {
            const std::vector<float> b{0.05f, 0.1f, 0.15f, 0.1f, 0.05f}, a{1.0f, -0.8f, 0.3f, -0.1f, 0.02f};
            return Coefficients(b.data(), a.data(), 4);
        }(),
    };

    for (const auto& set : sets)
    {
        Filter block, sample;
        for (auto* f : {&block, &sample})
        {
            f->setCoefficients(set);
            f->prepare(kSampleRate, 512, 2);
        }

        juce::AudioBuffer<float> buffer(2, 200);
        const auto left = noise(200, 2), right = noise(200, 3);
        buffer.copyFrom(0, 0, left.data(), 200);
        buffer.copyFrom(1, 0, right.data(), 200);

        {
            kav41test::ScopedRealtimeCheck check;
            juce::dsp::AudioBlock<float> whole(buffer);
            // Splitting at 77 puts a block boundary mid-signal, so state must carry across process
            // calls for the outputs to match the per-sample run exactly.
            block.process(whole.getSubBlock(0, 77));
            block.process(whole.getSubBlock(77, 123));
            EXPECT_EQ(check.allocations(), 0);
            EXPECT_EQ(check.locks(), 0);
        }

        // Each channel keeps its own state: left and right are run through the reference
        // separately, on channels 0 and 1.
        const auto expectedLeft = runSamples(sample, 0, left);
        const auto expectedRight = runSamples(sample, 1, right);
        for (int i = 0; i < 200; ++i)
        {
            ASSERT_EQ(buffer.getSample(0, i), expectedLeft[(size_t)i])
                << "order " << set.getFilterOrder() << " sample " << i;
            ASSERT_EQ(buffer.getSample(1, i), expectedRight[(size_t)i])
                << "order " << set.getFilterOrder() << " sample " << i;
        }
    }
}

TEST(IIRFilter, LazyRedesignOnTheAudioThreadDoesNotAllocate)
{
    Filter filter;
    filter.setType(Filter::firstOrderLowPass);
    filter.prepare(kSampleRate, 512, 2);

    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    kav41test::ScopedRealtimeCheck check;
    // Every type from 0 to 11 is selected, and process then processSample each trigger a pending
    // redesign on the audio path; all of it must run without allocating or locking.
    for (int type = 0; type <= 11; ++type)
    {
        filter.setType(type);
        filter.setFrequency(500.0f + 100.0f * (float)type);
        filter.process(juce::dsp::AudioBlock<float>(buffer));
        filter.setGain(2.0f);
        filter.processSample(1, 0.5f);
    }
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}
