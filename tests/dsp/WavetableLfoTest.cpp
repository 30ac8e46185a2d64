#include "dsp/WavetableLfo.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Lfo = orvane::WavetableLfo;
constexpr int kSize = Lfo::kTableSize;

// Heap-allocated: the five tables make the object 20 kB.
std::unique_ptr<Lfo> makeLfo(double sampleRate, float rateHz)
{
    auto lfo = std::make_unique<Lfo>();
    lfo->setRate(rateHz);
    lfo->prepare(sampleRate);
    return lfo;
}

// Independent model of a read: table value at the float phase (linear interpolation towards the guard point), then
// the 100 Hz one-pole.
struct ReferenceReader
{
    ReferenceReader(const Lfo& lfo, double sampleRate, float rateHz)
        : increment(static_cast<float>(kSize * static_cast<double>(rateHz) / sampleRate))
        , b1(std::exp(-juce::MathConstants<double>::twoPi * 100.0 / sampleRate))
        , source(lfo)
    {
    }

    double next(const std::function<float(const float*, int, float)>& value, int table)
    {
        if (phase >= kSize)
            phase -= kSize;
        const int index = static_cast<int>(phase);
        const float fraction = phase - static_cast<float>(index);
        const float x = value(source.getTable(table), index, fraction);
        phase += increment;
        state = state * b1 + static_cast<double>(x) * (1.0 - b1);
        return state;
    }

    float phase = 0.0f;
    float increment;
    double b1;
    double state = 0.0;
    const Lfo& source;
};

float lerp(const float* t, int i, float f)
{
    return (1.0f - f) * t[i] + f * t[i + 1];
}
float negativeLerp(const float* t, int i, float f)
{
    return -lerp(t, i, f);
}
} // namespace

TEST(WavetableLfo, TablesHoldTheirWaveforms)
{
    Lfo lfo;
    struct Case
    {
        int table, entry;
        float expected;
    };
    const std::vector<Case> cases = {
        {Lfo::sineTable, 0, 0.0f},        {Lfo::sineTable, 256, 1.0f},      {Lfo::sineTable, 768, -1.0f},
        {Lfo::triangleTable, 0, 0.0f},    {Lfo::triangleTable, 128, 0.5f},  {Lfo::triangleTable, 256, 1.0f},
        {Lfo::triangleTable, 512, 0.0f},  {Lfo::triangleTable, 768, -1.0f}, {Lfo::triangleTable, 1023, -1.0f / 256},
        {Lfo::triangleTable, 1024, 0.0f}, {Lfo::sawTable, 0, -1.0f},        {Lfo::sawTable, 1023, 1.0f},
        {Lfo::sawTable, 1024, 0.0f},      {Lfo::squareTable, 511, 1.0f},    {Lfo::squareTable, 512, -1.0f},
        {Lfo::squareTable, 1024, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(lfo.getTable(c.table)[c.entry], c.expected, 1.0e-6) << "table " << c.table << " entry " << c.entry;

    EXPECT_EQ(lfo.getTable(Lfo::sineTable)[0], 0.0f);
    EXPECT_NEAR(lfo.getTable(Lfo::sineTable)[1024], 0.0f, 1.0e-6);

    const float* random = lfo.getTable(Lfo::randomTable);
    for (int k = 0; k < kSize; ++k)
        ASSERT_EQ(random[k], k < kSize / 2 ? random[0] : random[kSize / 2]) << k;
    EXPECT_EQ(random[kSize], random[kSize / 2]);
    EXPECT_GE(random[0], -1.0f);
    EXPECT_LT(random[0], 1.0f);
}

TEST(WavetableLfo, ReadersFollowTheInterpolatedSmoothedTables)
{
    constexpr double kRate = 1024.0;
    constexpr float kHz = 0.5f; // half a table position per read: every other read lies between two entries

    using ValueFn = float (*)(const float*, int, float);
    struct Case
    {
        int waveform;
        int table;
        ValueFn value;
    };
    const std::vector<Case> cases = {
        {0, Lfo::sineTable, lerp},        {1, Lfo::triangleTable, lerp},         {2, Lfo::sawTable, lerp},
        {3, Lfo::squareTable, lerp},      {5, Lfo::squareTable, lerp},           {6, Lfo::sawTable, lerp},
        {7, Lfo::sawTable, negativeLerp}, {8, Lfo::triangleTable, negativeLerp}, {9, Lfo::sawTable, negativeLerp},
    };

    for (const auto& c : cases)
    {
        auto bipolar = makeLfo(kRate, kHz);
        auto unipolar = makeLfo(kRate, kHz);
        ReferenceReader reference(*bipolar, kRate, kHz);

        for (int i = 0; i < 2 * kSize + 100; ++i) // two cycles and a bit, through the wrap
        {
            const double expected = reference.next(c.value, c.table);
            ASSERT_NEAR(bipolar->getNextBipolar(c.waveform), expected, 1.0e-5)
                << "waveform " << c.waveform << " read " << i;
            ASSERT_NEAR(unipolar->getNextUnipolar(c.waveform), (expected + 1.0) * 0.5, 1.0e-5)
                << "waveform " << c.waveform << " read " << i;
        }
    }
}

TEST(WavetableLfo, SawEndsByFallingTowardsTheGuardPoint)
{
    // At 1024 reads per second and 0.5 Hz the reads land on 1023 and 1023.5: between the last entry (+1) and the
    // guard point (0) the saw is already on its way down.
    auto lfo = makeLfo(1024.0, 0.5f);
    lfo->advanceBy(2, 2046); // phase now 1023
    const double before = lfo->getLastOutput();
    lfo->advanceBy(2, 1);
    const double atLastEntry = lfo->getLastOutput(); // x = +1
    lfo->advanceBy(2, 1);
    const double halfway = lfo->getLastOutput(); // x = 0.5
    const double b1 = std::exp(-juce::MathConstants<double>::twoPi * 100.0 / 1024.0);

    // advanceBy reports (state + 1) / 2; recover the states.
    const double s0 = before * 2.0 - 1.0, s1 = atLastEntry * 2.0 - 1.0, s2 = halfway * 2.0 - 1.0;
    EXPECT_NEAR((s1 - s0 * b1) / (1.0 - b1), 1.0, 1.0e-4);
    EXPECT_NEAR((s2 - s1 * b1) / (1.0 - b1), 0.5, 1.0e-4);
}

TEST(WavetableLfo, RatesAndCycleLength)
{
    auto lfo = makeLfo(44100.0, 1.0f);
    EXPECT_FLOAT_EQ(lfo->getTableIncrement(), 1024.0f / 44100.0f);

    lfo->setRate(0.0f);
    EXPECT_EQ(lfo->getRate(), 0.01f);
    lfo->setRate(-3.0f);
    EXPECT_EQ(lfo->getRate(), 0.01f);
    lfo->setRateUnclamped(0.001f);
    EXPECT_EQ(lfo->getRate(), 0.001f);

    lfo->setTempoSync(120.0f, 1.0f, false);
    EXPECT_EQ(lfo->getRate(), 0.5f); // one cycle per 4/4 bar
    lfo->setTempoSync(90.0f, 4.0f, false);
    EXPECT_EQ(lfo->getRate(), 1.5f);

    // The saw falls once per cycle: 1000 reads at 1 Hz and 1000 reads per second, 250 at 4 Hz.
    for (float hz : {1.0f, 4.0f})
    {
        auto saw = makeLfo(1000.0, hz);
        std::vector<int> falls;
        float previous = saw->getNextBipolar(2);
        for (int i = 1; i < 3000; ++i)
        {
            const float y = saw->getNextBipolar(2);
            if (y < previous - 0.2f)
                falls.push_back(i);
            previous = y;
        }
        ASSERT_GE(falls.size(), 2u);
        EXPECT_NEAR(falls[1] - falls[0], 1000.0 / hz, 1.0) << hz;
    }
}

TEST(WavetableLfo, RandomWaveformHoldsTwoLevelsAndRedrawsThemEachCycle)
{
    auto lfo = makeLfo(1000.0, 1.0f); // 1000 reads per cycle
    const float first = lfo->getTable(Lfo::randomTable)[0];
    const float second = lfo->getTable(Lfo::randomTable)[kSize / 2];

    std::vector<float> out(1000);
    for (auto& y : out)
        y = lfo->getNextBipolar(Lfo::randomTable);

    // The 100 Hz smoother settles within a few reads; each half sits on its level.
    EXPECT_NEAR(out[480], first, 1.0e-5);
    EXPECT_NEAR(out[990], second, 1.0e-5);
    EXPECT_EQ(lfo->getTable(Lfo::randomTable)[0], first); // not redrawn before the wrap

    for (int i = 0; i < 10; ++i)
        lfo->getNextBipolar(Lfo::randomTable);
    EXPECT_NE(lfo->getTable(Lfo::randomTable)[0], first);
    EXPECT_NE(lfo->getTable(Lfo::randomTable)[kSize / 2], second);

    // The unipolar reader maps the levels to 0..1.
    auto unipolar = makeLfo(1000.0, 1.0f);
    const float level = unipolar->getTable(Lfo::randomTable)[0];
    float y = 0.0f;
    for (int i = 0; i < 400; ++i)
        y = unipolar->getNextUnipolar(Lfo::randomTable);
    EXPECT_NEAR(y, (level + 1.0f) * 0.5f, 1.0e-5);
}

TEST(WavetableLfo, EachOscillatorDrawsItsOwnSeedOnceAndPrepareKeepsTheSequence)
{
    auto levels = [](Lfo& lfo) {
        return std::pair{lfo.getTable(Lfo::randomTable)[0], lfo.getTable(Lfo::randomTable)[kSize / 2]};
    };

    // Built at the same moment, two oscillators draw different tables.
    auto a = makeLfo(1000.0, 1.0f);
    auto b = makeLfo(1000.0, 1.0f);
    EXPECT_NE(levels(*a), levels(*b));

    // A given seed repeats the table and every redraw.
    a->setRandomSeed(77);
    b->setRandomSeed(77);
    EXPECT_EQ(levels(*a), levels(*b));
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(a->getNextBipolar(Lfo::randomTable), b->getNextBipolar(Lfo::randomTable)) << i;

    // A new preparation neither redraws the table nor restarts the sequence.
    const auto before = levels(*a);
    a->prepare(1000.0);
    EXPECT_EQ(levels(*a), before);

    auto fresh = makeLfo(1000.0, 1.0f);
    fresh->setRandomSeed(77);
    const auto freshLevels = levels(*fresh);
    a->fillTable(Lfo::randomTable);
    EXPECT_NE(levels(*a), freshLevels);
}

TEST(WavetableLfo, CentredReaderRestsAtTheStartValueAtDepthZero)
{
    auto full = makeLfo(1000.0, 2.0f);
    auto reference = makeLfo(1000.0, 2.0f);
    for (int i = 0; i < 600; ++i)
        ASSERT_NEAR(full->getNextCentred(0), reference->getNextUnipolar(0), 1.0e-6) << i;

    auto resting = makeLfo(1000.0, 2.0f);
    resting->setDepth(0.0f);
    for (int i = 0; i < 10; ++i) // 0.01 s glide
        resting->getNextCentred(0);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(resting->getNextCentred(0), 0.5f) << i;

    // Inverted saw rests at (1 - saw[0]) / 2 = 1; unknown waveforms at 0.5.
    struct Case
    {
        int waveform;
        float rest;
    };
    for (const auto& c : {Case{7, 1.0f}, Case{2, 0.0f}, Case{9, 0.5f}, Case{12, 0.5f}})
    {
        auto lfo = makeLfo(1000.0, 2.0f);
        lfo->setDepth(0.0f);
        float y = 0.0f;
        for (int i = 0; i < 20; ++i)
            y = lfo->getNextCentred(c.waveform);
        EXPECT_EQ(y, c.rest) << "waveform " << c.waveform;
    }
}

TEST(WavetableLfo, DepthGlidesOverTenMilliseconds)
{
    auto lfo = makeLfo(1000.0, 0.01f);
    lfo->setDepth(0.5f);
    // The square's first half is +1; once the smoother has settled the output is the depth.
    std::vector<float> out(20);
    for (auto& y : out)
        y = lfo->getNextBipolar(3);
    EXPECT_GT(out[8], 0.5f);
    EXPECT_NEAR(out[9], 0.5f, 0.002f);
    EXPECT_NEAR(out[19], 0.5f, 1.0e-5f);
}

TEST(WavetableLfo, FreshOscillatorUsesConstructionCoefficientsAndFadesIn)
{
    Lfo lfo;
    // First read of the square: x = 1 through the one-pole with a0 = 0.9408..., depth one step above 0.01.
    const float expected = static_cast<float>(0.9408354887059224) * (0.01f + (1.0f - 0.01f) / 441.0f);
    EXPECT_NEAR(lfo.getNextBipolar(3), expected, 1.0e-6f);
}

TEST(WavetableLfo, RetriggerLandsOnTheStartIndex)
{
    auto lfo = makeLfo(44100.0, 3.0f);
    for (int i = 0; i < 1234; ++i)
        lfo->getNextBipolar(0);

    constexpr int kReads = 300;
    lfo->retrigger(kReads);
    for (int i = 0; i < kReads; ++i)
        lfo->getNextBipolar(0);

    // The phase has reached the table's end within one position, and the next read starts exactly at 0.
    const float phase = lfo->getPhase();
    EXPECT_TRUE(phase < 1.0f || phase > kSize - 1.0f) << phase;
    lfo->getNextBipolar(0);
    EXPECT_EQ(lfo->getPhase(), lfo->getTableIncrement());
}

TEST(WavetableLfo, SteppingHelpers)
{
    auto lfo = makeLfo(600.0, 1.0f); // one step position per call
    std::vector<float> steps;
    for (int i = 0; i < 602; ++i)
        steps.push_back(lfo->nextStepIndex());
    EXPECT_EQ(steps[0], 0.0f);
    EXPECT_EQ(steps[1], 1.0f);
    EXPECT_EQ(steps[599], 599.0f);
    EXPECT_EQ(steps[600], 0.0f);
    EXPECT_EQ(steps[601], 1.0f);

    // advanceBy matches the same number of centred reads at full depth.
    auto advanced = makeLfo(1000.0, 3.0f);
    auto read = makeLfo(1000.0, 3.0f);
    advanced->advanceBy(0, 250);
    for (int i = 0; i < 250; ++i)
        read->getNextCentred(0);
    EXPECT_NEAR(advanced->getLastOutput(), read->getLastOutput(), 1.0e-6f);

    auto cycle = makeLfo(600.0, 1.0f);
    cycle->advanceCycle(10.0f);
    EXPECT_EQ(cycle->getPhase(), 1.0f);
}

TEST(WavetableLfo, ReadingNeitherAllocatesNorLocks)
{
    auto lfo = makeLfo(48000.0, 30.0f);

    kav41test::ScopedRealtimeCheck check;
    float sum = 0.0f;
    for (int i = 0; i < 20000; ++i) // several wraps of the random table
    {
        sum += lfo->getNextBipolar(4) + lfo->getNextUnipolar(4) + lfo->getNextCentred(0);
        if (i == 10000)
            lfo->setDepth(0.3f);
    }
    lfo->setRate(5.0f);
    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
    EXPECT_TRUE(std::isfinite(sum));
}
