#include "engine/DivideDownGenerator.h"
#include "support/RealtimeCheck.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kBlock = DivideDownGenerator::kRenderSamples;
constexpr float kUnityTarget = 10000.0f * 8192.0f / 268435456.0f; // key level 10000 x register 8192 x 2^-28
// What one key held alone sounds at: the unity target under the held keys' gain for one key.
const float kOneKeyLevel = kUnityTarget * PolyphonyGain::lawGain(1);

struct Sections
{
    std::vector<float> organ, strings8, strings4;
};

// Renders whole 16-sample calls covering at least numSamples.
Sections renderSections(DivideDownGenerator& generator, int numSamples)
{
    const int calls = (numSamples + kBlock - 1) / kBlock;
    Sections out;
    out.organ.resize(static_cast<size_t>(calls * kBlock));
    out.strings8.resize(out.organ.size());
    out.strings4.resize(out.organ.size());

    for (int c = 0; c < calls; ++c)
        generator.render(out.organ.data() + c * kBlock, out.strings8.data() + c * kBlock,
                         out.strings4.data() + c * kBlock);

    return out;
}

void renderCalls(DivideDownGenerator& generator, int calls)
{
    float a[kBlock], b[kBlock], c[kBlock];

    for (int i = 0; i < calls; ++i)
        generator.render(a, b, c);
}

// Only the given organ register at unity; the strings keep their fixed registers.
void soloOrganRegister(DivideDownGenerator& generator, int registerIndex)
{
    for (int r = 0; r < GeneratorSection::kNumRegisters; ++r)
        generator.setRegisterLevel(r, r == registerIndex ? DivideDownGenerator::kUnityRegisterLevel : 0,
                                   DivideDownGenerator::kOrganMask);
}

double amplitudeAt(const std::vector<float>& signal, int skip, double hz, double sampleRate)
{
    return kav41test::toneAmplitude(signal.data() + skip, static_cast<int>(signal.size()) - skip, hz, sampleRate);
}

double slotHz(int slot, double referenceHz)
{
    return referenceHz * std::pow(2.0, (slot - 81) / 12.0);
}
} // namespace

TEST(DivideDownGenerator, ImpulseTableHasTheWindowedSincRows)
{
    const float row0[] = {0.000033f, -0.000807f, 0.004939f, -0.018276f, 0.046349f, -0.086639f, 0.124372f, 0.860000f,
                          0.124372f, -0.086639f, 0.046349f, -0.018276f, 0.004939f, -0.000807f, 0.000033f, 0.000124f};
    const float row128[] = {0.000380f, -0.000845f, 0.002438f, -0.004337f, -0.000954f, 0.033438f, -0.138082f, 0.608121f,
                            0.608121f, -0.138082f, 0.033438f, -0.000954f, -0.004337f, 0.002438f, -0.000845f, 0.000380f};

    for (int j = 0; j < 16; ++j)
    {
        EXPECT_NEAR(GeneratorSection::impulseRow(0)[j], row0[j], 6.0e-7) << "tap " << j;
        EXPECT_NEAR(GeneratorSection::impulseRow(128)[j], row128[j], 6.0e-7) << "tap " << j;
    }

    for (int r = 0; r < 256; ++r)
    {
        double sum = 0.0;
        for (int j = 0; j < 16; ++j)
            sum += GeneratorSection::impulseRow(r)[j];

        EXPECT_GT(sum, 1.00006 - 1.0e-6) << "row " << r;
        EXPECT_LT(sum, 1.00032 + 1.0e-6) << "row " << r;

        if (r > 0)
        {
            for (int j = 0; j < 16; ++j)
                ASSERT_EQ(GeneratorSection::impulseRow(256 - r)[j], GeneratorSection::impulseRow(r)[15 - j])
                    << "row " << r << " tap " << j;
        }
    }
}

TEST(DivideDownGenerator, HalfPeriodsAndTopKeyFollowTheTuningLaw)
{
    struct Case
    {
        float sampleRateHz, referenceHz;
        int topKey;
    };

    for (const Case c : {Case{44100.0f, 440.0f, 128}, Case{48000.0f, 440.0f, 128}, Case{22050.0f, 440.0f, 122},
                         Case{8000.0f, 440.0f, 105}, Case{44100.0f, 480.0f, 128}})
    {
        DivideDownGenerator generator;
        generator.setSampleRate(c.sampleRateHz);
        generator.setPitch(c.referenceHz);

        float base = 588493.375f * c.sampleRateHz / c.referenceHz;

        for (int i = 0; i < 12; ++i)
        {
            const auto expected = static_cast<std::int32_t>(base);
            for (int s = 0; s < 3; ++s)
                EXPECT_EQ(generator.getSection(s).getOscillator(i).halfPeriod, expected)
                    << c.sampleRateHz << " Hz, oscillator " << i << ", section " << s;
            base *= 1.0594631f;
        }

        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(generator.getSection(s).getTopKey(), c.topKey) << c.sampleRateHz;
    }
}

TEST(DivideDownGenerator, CentsDetuneOnlyTheirOscillatorAndBadPitchFallsBackTo440)
{
    DivideDownGenerator generator;
    generator.setSampleRate(48000.0f);
    generator.setPitch(440.0f);
    const std::int32_t plain = generator.getSection(0).getOscillator(7).halfPeriod;
    const std::int32_t neighbour = generator.getSection(0).getOscillator(6).halfPeriod;

    generator.getSection(0).setCents(7, 100.0f); // one semitone up: the C chain takes C sharp's period
    generator.setPitch(440.0f);
    EXPECT_NEAR(generator.getSection(0).getOscillator(7).halfPeriod, neighbour, neighbour * 1.0e-6);
    EXPECT_EQ(generator.getSection(0).getOscillator(6).halfPeriod, neighbour);
    EXPECT_EQ(generator.getSection(2).getOscillator(7).halfPeriod, generator.getSection(0).getOscillator(7).halfPeriod);

    generator.getSection(0).setCents(7, 0.0f);

    for (const float bad : {0.0f, -5.0f, std::nanf(""), INFINITY})
    {
        generator.setPitch(bad);
        EXPECT_EQ(generator.getSection(0).getReferencePitch(), 440.0f);
        EXPECT_EQ(generator.getSection(0).getOscillator(7).halfPeriod, plain);
    }
}

TEST(DivideDownGenerator, ClampToParameterRange)
{
    struct Case
    {
        unsigned int row;
        float value, expected;
    };

    for (const Case c :
         {Case{0, -0.5f, 0.0f}, Case{0, 0.25f, 0.25f}, Case{3, 1.5f, 1.0f}, Case{7, 2.7f, 2.0f}, Case{8, 0.0f, 1.0f},
          Case{9, 9000.0f, 5000.0f}, Case{12, 1200.0f, 1000.0f}, Case{14, 400.0f, 420.0f}, Case{14, 500.0f, 480.0f},
          Case{14, 440.0f, 440.0f}, Case{15, 3.0f, 0.0f}, Case{1000, 3.0f, 0.0f}})
        EXPECT_EQ(clampToParameterRange(c.row, c.value), c.expected) << "row " << c.row << " value " << c.value;

    EXPECT_TRUE(std::isnan(clampToParameterRange(5, std::nanf(""))));
}

TEST(DivideDownGenerator, VelocityLawGivesKeyLevels)
{
    struct Case
    {
        float sensitivity;
        int velocity;
        std::int32_t keyLevel;
    };

    for (const Case c :
         {Case{0.0f, 1, 10000}, Case{0.0f, 127, 10000}, Case{1.0f, 127, 16129}, Case{1.0f, 1, 1}, Case{1.0f, 64, 4096},
          Case{0.5f, 127, 5000 + (127 * 127 * 128 >> 8)}, Case{0.5f, 10, 5050}, Case{1.0f, 300, 16129}})
    {
        DivideDownGenerator generator;
        generator.setVelocitySensitivity(c.sensitivity);
        generator.noteOn(60, c.velocity);
        EXPECT_EQ(generator.getKeyLevel(60), c.keyLevel) << c.sensitivity << " / " << c.velocity;
    }
}

TEST(DivideDownGenerator, KeyFeedsFourSlotsThroughEachSectionsRegisters)
{
    DivideDownGenerator generator;
    generator.setSampleRate(48000.0f);
    generator.noteOn(60 + 128, 100); // keys are taken modulo 128

    const std::int32_t registers[3][4] = {{8192, 8192, 8192, 8192}, {16384, 8192, 4096, 2048}, {0, 16384, 8192, 4096}};

    for (int s = 0; s < 3; ++s)
    {
        const auto& section = generator.getSection(s);

        for (int r = 0; r < 4; ++r)
        {
            EXPECT_EQ(section.getLevel(60 + 12 * r), 10000 * registers[s][r]);
            EXPECT_FLOAT_EQ(section.getTarget(60 + 12 * r), 10000.0f * registers[s][r] / 268435456.0f);
        }

        EXPECT_EQ(section.getTarget(59), 0.0f);
        EXPECT_EQ(section.getTarget(61), 0.0f);
    }

    EXPECT_FLOAT_EQ(generator.getSection(0).getTarget(60), kUnityTarget);

    // A register change while the key is down moves its slot at once; levels stay inside 0..32768.
    generator.setRegisterLevel(2, 40000, DivideDownGenerator::kOrganMask);
    EXPECT_EQ(generator.getSection(0).getRegister(2), 32768);
    EXPECT_EQ(generator.getSection(0).getLevel(84), 10000 * 32768);
    EXPECT_EQ(generator.getSection(1).getLevel(84), 10000 * 4096);
}

TEST(DivideDownGenerator, SlotsAtOrAboveTheTopKeyStaySilent)
{
    DivideDownGenerator generator;
    generator.setSampleRate(22050.0f); // top key 122
    generator.noteOn(98, 100);         // slots 98, 110, 122, 134

    for (int s = 0; s < 3; ++s)
    {
        EXPECT_NE(generator.getSection(s).getLevel(110), 0);
        EXPECT_EQ(generator.getSection(s).getLevel(122), 0) << "slot 122 lies at the top key";
        EXPECT_EQ(generator.getSection(s).getTarget(122), 0.0f);
    }

    generator.noteOff(98);
    EXPECT_EQ(generator.getHeldKeys(), 0);
}

TEST(DivideDownGenerator, RegisterZeroSoundsAnOctaveBelowTheKeyAsAnOddHarmonicSquare)
{
    constexpr double kRate = 48000.0;

    for (int registerIndex = 0; registerIndex < 4; ++registerIndex)
    {
        DivideDownGenerator generator;
        generator.setSampleRate(static_cast<float>(kRate));
        soloOrganRegister(generator, registerIndex);
        generator.noteOn(69, 100);

        const auto out = renderSections(generator, 24000);
        const int skip = 4800; // attack settled
        const double f0 = 220.0 * std::pow(2.0, registerIndex);

        // A square wave of peak-to-peak L has the fundamental 2L/pi, odd harmonics falling as 1/n, no even ones.
        const double fundamental = amplitudeAt(out.organ, skip, f0, kRate);
        EXPECT_NEAR(fundamental, 2.0 * kOneKeyLevel / juce::MathConstants<double>::pi, 0.02 * fundamental)
            << "register " << registerIndex;
        EXPECT_NEAR(amplitudeAt(out.organ, skip, 3.0 * f0, kRate), fundamental / 3.0, 0.02 * fundamental);
        EXPECT_NEAR(amplitudeAt(out.organ, skip, 5.0 * f0, kRate), fundamental / 5.0, 0.02 * fundamental);
        EXPECT_LT(amplitudeAt(out.organ, skip, 2.0 * f0, kRate), 1.0e-3 * fundamental);
        EXPECT_LT(amplitudeAt(out.organ, skip, 4.0 * f0, kRate), 1.0e-3 * fundamental);
        EXPECT_LT(amplitudeAt(out.organ, skip, f0 * std::pow(2.0, 1.0 / 12.0), kRate), 3.0e-3 * fundamental);
    }
}

TEST(DivideDownGenerator, SquareWaveKeepsItsLevelAcrossRingWraps)
{
    constexpr double kRate = 48000.0;
    DivideDownGenerator generator;
    generator.setSampleRate(static_cast<float>(kRate));
    generator.setPitch(480.0f); // slot 81 then has a period of 100 samples
    soloOrganRegister(generator, 1);
    generator.noteOn(69, 100);

    const auto out = renderSections(generator, 48000);
    double minMean = 1.0e9, maxMean = -1.0e9, minPeakToPeak = 1.0e9, maxPeakToPeak = 0.0;

    for (size_t start = 9600; start + 100 <= out.organ.size(); start += 100)
    {
        double sum = 0.0;
        float lo = 1.0e9f, hi = -1.0e9f;
        for (size_t n = start; n < start + 100; ++n)
        {
            sum += out.organ[n];
            lo = std::min(lo, out.organ[n]);
            hi = std::max(hi, out.organ[n]);
        }

        minMean = std::min(minMean, sum / 100.0);
        maxMean = std::max(maxMean, sum / 100.0);
        minPeakToPeak = std::min(minPeakToPeak, double(hi - lo));
        maxPeakToPeak = std::max(maxPeakToPeak, double(hi - lo));
    }

    // A lost or doubled edge would leave a step of the full level that the leaky integrator takes ~1000 samples to
    // forget; the per-period mean stays put instead, and every period spans the slot's level (plus ringing).
    EXPECT_LT(maxMean - minMean, 0.02 * kOneKeyLevel);
    EXPECT_GT(minPeakToPeak, 0.98 * kOneKeyLevel);
    EXPECT_LT(maxPeakToPeak, 1.25 * kOneKeyLevel);
}

TEST(DivideDownGenerator, EdgesAreBandLimited)
{
    constexpr double kRate = 48000.0;
    constexpr int kOrder = 15, kSize = 1 << kOrder;
    DivideDownGenerator generator;
    generator.setSampleRate(static_cast<float>(kRate));

    for (const int key : {60, 64, 67, 72, 91}) // key 91's 1-foot slot is the top slot, 6272 Hz
        generator.noteOn(key, 127);

    const auto out = renderSections(generator, 4800 + kSize);

    std::vector<float> spectrum(2 * kSize, 0.0f);
    for (int n = 0; n < kSize; ++n)
        spectrum[static_cast<size_t>(n)] =
            out.organ[static_cast<size_t>(4800 + n)] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * n / kSize));

    juce::dsp::FFT fft(kOrder);
    fft.performFrequencyOnlyForwardTransform(spectrum.data());

    double total = 0.0, above = 0.0;
    for (int bin = 1; bin <= kSize / 2; ++bin)
    {
        const double energy = double(spectrum[size_t(bin)]) * spectrum[size_t(bin)];
        total += energy;
        if (bin * kRate / kSize > 0.43 * kRate)
            above += energy;
    }

    // The impulse is 6 dB down at 0.43 of the rate and falls steeply beyond, so only a little energy is left there.
    EXPECT_LT(kav41test::gainToDb(std::sqrt(above / total)), -28.0);
}

TEST(DivideDownGenerator, HarmonicsAboveHalfTheRateDoNotFoldBack)
{
    constexpr double kRate = 48000.0;
    constexpr double kTopSlotHz = 6271.93; // slot 127
    DivideDownGenerator generator;
    generator.setSampleRate(static_cast<float>(kRate));
    soloOrganRegister(generator, 3);
    generator.noteOn(91, 127);

    const auto out = renderSections(generator, 4800 + 32768);
    const double fundamental = amplitudeAt(out.organ, 4800, kTopSlotHz, kRate);
    EXPECT_NEAR(amplitudeAt(out.organ, 4800, 3.0 * kTopSlotHz, kRate), fundamental / 3.0, 0.1 * fundamental / 3.0);

    // A naive square wave would fold its fifth harmonic (31.4 kHz) to 16.6 kHz and its seventh (43.9 kHz) to 4.1 kHz.
    for (const int harmonic : {5, 7, 9})
        EXPECT_LT(kav41test::gainToDb(amplitudeAt(out.organ, 4800, std::abs(kRate - harmonic * kTopSlotHz), kRate) /
                                      fundamental),
                  -60.0)
            << "harmonic " << harmonic;
}

TEST(DivideDownGenerator, RestrikeReleaseAndSustainPedal)
{
    DivideDownGenerator generator;

    // The same key twice does not stack; one release ends it.
    generator.noteOn(60, 100);
    generator.noteOn(60, 100);
    EXPECT_EQ(generator.getSection(0).getLevel(60), 10000 * 8192);
    EXPECT_EQ(generator.getHeldKeys(), 1);
    generator.noteOff(60);
    EXPECT_EQ(generator.getKeyLevel(60), 0);
    EXPECT_TRUE(generator.areAllReleased());
    generator.noteOff(60); // releasing a key that is off changes nothing
    EXPECT_EQ(generator.getHeldKeys(), 0);

    // Held by the pedal until it goes up.
    generator.setSustainPedal(true);
    generator.noteOn(62, 100);
    generator.noteOn(64, 100);
    generator.noteOff(62);
    generator.noteOff(64);
    EXPECT_NE(generator.getKeyLevel(62), 0);
    EXPECT_TRUE(generator.isSustained(62));
    EXPECT_FLOAT_EQ(generator.getSection(0).getTarget(62), kUnityTarget);

    // Struck again while sustained: it outlives the pedal until its own release.
    generator.noteOn(64, 100);
    EXPECT_FALSE(generator.isSustained(64));
    generator.setSustainPedal(false);
    EXPECT_EQ(generator.getKeyLevel(62), 0);
    EXPECT_EQ(generator.getSection(0).getTarget(62), 0.0f);
    EXPECT_NE(generator.getKeyLevel(64), 0);
    EXPECT_FALSE(generator.areAllReleased());
    generator.noteOff(64);
    EXPECT_EQ(generator.getHeldKeys(), 0);
    EXPECT_TRUE(generator.areAllReleased());
}

TEST(DivideDownGenerator, LastReleaseClearsEveryTargetExactly)
{
    DivideDownGenerator generator;
    generator.setSampleRate(22050.0f); // top key 122
    generator.noteOn(115, 100);        // slot 127 is above the top key and gets nothing
    generator.setPitch(300.0f);        // the top key rises to 128
    generator.noteOn(40, 100);
    generator.noteOff(115); // removes a contribution to slot 127 that was never added
    EXPECT_LT(generator.getSection(0).getLevel(127), 0);

    generator.noteOff(40);

    for (int s = 0; s < 3; ++s)
        for (int slot = 0; slot < 128; ++slot)
        {
            ASSERT_EQ(generator.getSection(s).getLevel(slot), 0);
            ASSERT_EQ(generator.getSection(s).getTarget(slot), 0.0f);
        }
}

TEST(DivideDownGenerator, KillModeCutsReleaseTailsAfterANewNote)
{
    struct Tails
    {
        float earlierAfterNewNote; // envelope of a released key's slot 0.05 s after another key went down
        float earlierAfterCut;     // the same right after a release inside the 0.1 s window
        float releasedItself;      // envelope of the key released inside the window, right after its release
    };

    auto play = [](int mode)
    {
        DivideDownGenerator generator;
        generator.setSampleRate(48000.0f);
        generator.setMode(mode);
        generator.setEnvelopeTimes(DivideDownGenerator::kAllSectionsMask, 0.001f, 2.0f, 0.01f);

        generator.noteOn(48, 100);
        renderCalls(generator, 3000); // 1 s: attack done, countdown over
        generator.noteOff(48);
        renderCalls(generator, 30);
        generator.noteOn(60, 100);
        renderCalls(generator, 150); // 0.05 s
        Tails tails{};
        tails.earlierAfterNewNote = generator.getSection(0).getEnvelope(48);
        generator.noteOn(64, 100);
        renderCalls(generator, 30);
        const float before = generator.getSection(0).getEnvelope(60);
        generator.noteOff(60);
        tails.earlierAfterCut = generator.getSection(0).getEnvelope(48);
        tails.releasedItself = generator.getSection(0).getEnvelope(60) / before;
        EXPECT_EQ(generator.getSection(0).getCountdown(), 0);
        return tails;
    };

    const Tails kill = play(0), keep = play(1), standard = play(2);

    // Without the kill window the 2 s release has barely moved after 0.06 s.
    EXPECT_GT(keep.earlierAfterNewNote, 0.9f * kOneKeyLevel);
    EXPECT_EQ(standard.earlierAfterNewNote, keep.earlierAfterNewNote);
    // With it the tail follows the 10 ms kill time ...
    EXPECT_LT(kill.earlierAfterNewNote, 1.0e-3f * kUnityTarget);
    // ... and a release inside the window cuts what is left to its target, but not the key being released.
    EXPECT_EQ(kill.earlierAfterCut, 0.0f);
    EXPECT_GT(keep.earlierAfterCut, 0.9f * kOneKeyLevel);
    EXPECT_EQ(kill.releasedItself, 1.0f);
}

TEST(DivideDownGenerator, StringsRampRisesWhileKeysAreDownAndFallsAfterTheLast)
{
    for (const int mode : {0, 1, 2})
    {
        DivideDownGenerator generator;
        generator.setSampleRate(48000.0f);
        generator.setMode(mode);
        generator.setEnvelopeTimes(DivideDownGenerator::kStringsRampMask, 0.1f, 0.2f, 1.0f);

        generator.noteOn(60, 100);
        renderCalls(generator, 300); // 0.1 s: 90 % of the way
        const float afterAttack = generator.getStringsRamp();
        generator.noteOff(60);
        renderCalls(generator, 600); // 0.2 s
        const float afterRelease = generator.getStringsRamp();

        if (mode == 2)
        {
            EXPECT_EQ(afterAttack, 0.0f);
            EXPECT_EQ(afterRelease, 0.0f);
            continue;
        }

        EXPECT_NEAR(afterAttack, 0.9f, 0.02f) << "mode " << mode;
        EXPECT_NEAR(afterRelease, 0.1f * afterAttack, 0.02f) << "mode " << mode;
    }
}

TEST(DivideDownGenerator, SectionsWithEqualRegistersRenderIdentically)
{
    DivideDownGenerator generator;
    generator.setSampleRate(44100.0f);
    generator.setMode(2); // no strings ramp

    for (int r = 0; r < 4; ++r)
        generator.setRegisterLevel(r, 8192, DivideDownGenerator::kAllSectionsMask);

    generator.noteOn(57, 90);
    generator.noteOn(64, 90);
    renderCalls(generator, 100);
    generator.getSection(0).setCents(3, 37.0f);
    generator.setPitch(431.0f); // re-tuning the organ carries the string sections along
    generator.noteOn(71, 90);

    const auto out = renderSections(generator, 8192);
    EXPECT_EQ(out.organ, out.strings8);
    EXPECT_EQ(out.organ, out.strings4);
    EXPECT_GT(kav41test::rms(out.organ.data(), 8192), 0.05);
}

TEST(DivideDownGenerator, HighSampleRatesKeepPitchAtTheLowestChain)
{
    struct Case
    {
        float sampleRateHz, referenceHz, cents;
        int key, registerIndex;
    };

    // The G sharp chain (oscillator 11) has the longest half period; at its lowest reachable tuning eight of them
    // exceed the plain 32-bit time word from about 80 kHz.
    for (const Case c : {Case{44100.0f, 440.0f, 0.0f, 69, 1}, Case{96000.0f, 440.0f, 0.0f, 69, 1},
                         Case{96000.0f, 353.0f, 100.0f, 56, 1}, Case{192000.0f, 353.0f, 100.0f, 56, 0},
                         Case{176400.0f, 480.0f, -100.0f, 20, 2}, Case{384000.0f, 440.0f, 0.0f, 81, 3}})
    {
        DivideDownGenerator generator;
        generator.setSampleRate(c.sampleRateHz);
        generator.getSection(0).setCents(11, c.cents);
        generator.setPitch(c.referenceHz);
        soloOrganRegister(generator, c.registerIndex);
        generator.noteOn(c.key, 100);

        const int length = static_cast<int>(c.sampleRateHz * 1.2f); // resolves semitones at 50 Hz
        const auto out = renderSections(generator, length);
        const int skip = length / 4;
        const int slot = c.key + 12 * c.registerIndex;
        const double hz = slotHz(slot, c.referenceHz) * std::pow(2.0, (slot % 12 == 8 ? c.cents : 0.0f) / 1200.0);

        // The leaky integrator's corner rises with the rate, so low slots sag a little more there.
        const double fundamental = amplitudeAt(out.organ, skip, hz, c.sampleRateHz);
        EXPECT_NEAR(fundamental, 2.0 * kOneKeyLevel / juce::MathConstants<double>::pi, 0.15 * fundamental)
            << c.sampleRateHz << " Hz, slot " << slot;
        EXPECT_NEAR(amplitudeAt(out.organ, skip, 3.0 * hz, c.sampleRateHz), fundamental / 3.0, 0.05 * fundamental)
            << c.sampleRateHz << " Hz, slot " << slot;
        EXPECT_LT(amplitudeAt(out.organ, skip, 2.0 * hz, c.sampleRateHz), 2.0e-3 * fundamental);

        for (const double semitones : {-1.0, 1.0})
            EXPECT_LT(amplitudeAt(out.organ, skip, hz * std::pow(2.0, semitones / 12.0), c.sampleRateHz),
                      0.02 * fundamental)
                << c.sampleRateHz << " Hz, slot " << slot;
    }
}

TEST(DivideDownGenerator, AllNotesOffReleasesOrSilences)
{
    for (const bool clearEnvelopes : {false, true})
    {
        DivideDownGenerator generator;
        generator.setSustainPedal(true);
        generator.noteOn(60, 100);
        generator.noteOff(60);
        renderCalls(generator, 200);
        generator.allNotesOff(clearEnvelopes);

        EXPECT_FALSE(generator.isPedalDown());
        EXPECT_FALSE(generator.isSustained(60));
        EXPECT_EQ(generator.getHeldKeys(), 0);
        EXPECT_EQ(generator.getSection(0).getTarget(60), 0.0f);
        EXPECT_EQ(generator.getSection(0).getEnvelope(60) == 0.0f, clearEnvelopes);
    }
}

TEST(DivideDownGenerator, RenderNeitherAllocatesNorLocks)
{
    DivideDownGenerator generator;
    generator.setSampleRate(48000.0f);
    float a[kBlock], b[kBlock], c[kBlock];

    kav41test::ScopedRealtimeCheck check;

    for (int key = 36; key < 97; ++key)
        generator.noteOn(key, 100);

    for (int i = 0; i < 300; ++i)
    {
        generator.setPitch(440.0f + 0.01f * i);
        generator.render(a, b, c);
    }

    generator.setSustainPedal(true);
    for (int key = 36; key < 97; ++key)
        generator.noteOff(key);
    generator.setSustainPedal(false);
    generator.render(a, b, c);

    EXPECT_EQ(check.allocations(), 0);
    EXPECT_EQ(check.locks(), 0);
}

TEST(DivideDownGenerator, AChordSoundsAsItsKeysAloneAtTheLawsGainForItsCount)
{
    // Register 0 alone, so every key has a slot of its own: once settled, a chord of n keys is the sum of its keys
    // played alone, each scaled from the law's gain for one key to its gain for n keys.
    constexpr double kRate = 48000.0;
    constexpr int kSettled = 24000, kLength = 28800;

    auto render = [](const std::vector<int>& keys)
    {
        DivideDownGenerator generator;
        generator.setSampleRate(static_cast<float>(kRate));
        soloOrganRegister(generator, 0);
        for (int key : keys)
            generator.noteOn(key, 100);
        return renderSections(generator, kLength).organ;
    };

    std::vector<std::vector<float>> alone;
    for (int key = 36; key < 76; ++key)
        alone.push_back(render({key}));

    for (const int count : {1, 4, 10, 28, 40})
    {
        std::vector<int> keys;
        for (int k = 0; k < count; ++k)
            keys.push_back(36 + k);
        const auto chord = render(keys);
        const double scale = PolyphonyGain::lawGain(count) / PolyphonyGain::lawGain(1);

        double worst = 0.0, peak = 0.0;
        for (int n = kSettled; n < kLength; ++n)
        {
            double sum = 0.0;
            for (int k = 0; k < count; ++k)
                sum += alone[(size_t)k][(size_t)n];
            worst = std::max(worst, std::abs(chord[(size_t)n] - scale * sum));
            peak = std::max(peak, std::abs(scale * sum));
        }
        EXPECT_LT(worst, 1.0e-3 * peak) << count << " keys";
    }
}

namespace
{
// At 22050 Hz slots from 122 up lie at the top key: keys 122..127 on register 0 are held but silent.
constexpr double kSilentKeysRate = 22050.0;
const std::vector<int> kSilentKeys{122, 123, 124, 125, 126, 127};

std::vector<float> renderLift(const std::vector<int>& held, const std::vector<int>& lifted, int liftAt, int length,
                              float releaseSeconds)
{
    DivideDownGenerator generator;
    generator.setSampleRate(static_cast<float>(kSilentKeysRate));
    soloOrganRegister(generator, 0);
    generator.setEnvelopeTimes(DivideDownGenerator::kOrganMask, 0.01f, releaseSeconds, 0.05f);
    for (int key : held)
        generator.noteOn(key, 100);
    auto out = renderSections(generator, liftAt).organ;
    for (int key : lifted)
        generator.noteOff(key);
    const auto rest = renderSections(generator, length - liftAt).organ;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

double rmsOf(const std::vector<float>& signal, int from, int count)
{
    return kav41test::rms(signal.data() + from, count);
}

std::vector<float> difference(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d(a.size());
    for (size_t n = 0; n < a.size(); ++n)
        d[n] = a[n] - b[n];
    return d;
}

std::vector<float> lowBand(const std::vector<float>& signal)
{
    juce::AudioBuffer<float> buffer(1, static_cast<int>(signal.size()));
    std::copy(signal.begin(), signal.end(), buffer.getWritePointer(0));
    const auto filtered = kav41test::lowPassed(buffer, 110.0, kSilentKeysRate);
    return {filtered.getReadPointer(0), filtered.getReadPointer(0) + filtered.getNumSamples()};
}
} // namespace

TEST(DivideDownGenerator, KeysLetGoKeepTheirGainWhileKeysKeptComeBackToTheirOwn)
{
    // 25 low keys and three high ones held, the 25 let go. The same lift with three silent keys kept in place of the
    // high ones is the released tails alone, at the same gain: the high keys add nothing else, neither below 110 Hz
    // (where only the tails sound) nor anywhere once their 20 ms glide is over, and they rise by the law's ratio.
    constexpr int kLift = 22050, kLength = 33075;
    constexpr int kGlideSettled = 1103; // 50 ms
    std::vector<int> low;
    for (int key = 36; key < 61; ++key)
        low.push_back(key);
    auto with = [&low](const std::vector<int>& more)
    {
        auto keys = low;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    const std::vector<int> high{72, 84, 96}, silent{kSilentKeys[0], kSilentKeys[1], kSilentKeys[2]};

    for (const float releaseSeconds : {0.2f, 2.0f})
    {
        const auto tails = renderLift(with(silent), low, kLift, kLength, releaseSeconds);
        const auto both = renderLift(with(high), low, kLift, kLength, releaseSeconds);
        const auto kept = difference(both, tails);

        // Below 110 Hz: what the high keys add to the tails, in 10 ms windows against the tails' level just before
        // the lift. While their level glides the high keys spread about their pitch; once that has passed through the
        // band's filter nothing of them may be left there (a square wave that changed size off its middle would leave
        // an offset fading over tens of milliseconds).
        const auto tailsLow = lowBand(tails), keptLow = lowBand(kept);
        const int window = 220;
        const double tailsBefore = rmsOf(tailsLow, kLift - 4 * window, 4 * window);
        double worstLow = 0.0;
        for (int from = kLift + kGlideSettled; from + window <= kLength; from += window / 2)
            worstLow = std::max(worstLow, rmsOf(keptLow, from, window) / tailsBefore);
        EXPECT_LT(worstLow, 0.03) << releaseSeconds << " s release"; // -30 dB

        // The kept keys: at the law's gain for 28 keys before the lift, for 3 keys from 20 ms after it.
        const int settle = static_cast<int>(0.02 * kSilentKeysRate) + DivideDownGenerator::kRenderSamples;
        const double before = rmsOf(kept, kLift - 2205, 2205), after = rmsOf(kept, kLift + settle, 2205);
        EXPECT_NEAR(kav41test::gainToDb(after / before),
                    kav41test::gainToDb(PolyphonyGain::lawGain(3) / PolyphonyGain::lawGain(28)), 0.2)
            << releaseSeconds << " s release";
    }
}

TEST(DivideDownGenerator, AGainChangeLeavesEverySlotCentred)
{
    // One key held on register 0; six silent keys join it, so its gain glides from the law's value for one key to
    // that for seven. A square wave that changed size unevenly would keep an offset that the leaky integrator forgets
    // only over tens of milliseconds; the key must instead sound as it does with the seven keys held from the start.
    constexpr int kJoin = 22050, kLength = 33075;
    // Slots in divider stages (the three lowest, 4, 16, 28, and 36, 60) and in each of the three top octaves of their
    // chains (96, 108, 120).
    for (const int key : {4, 16, 28, 36, 60, 96, 108, 120})
    {
        auto render = [key](bool joinedLate)
        {
            DivideDownGenerator generator;
            generator.setSampleRate(static_cast<float>(kSilentKeysRate));
            soloOrganRegister(generator, 0);
            generator.noteOn(key, 100);
            if (!joinedLate)
                for (int silent : kSilentKeys)
                    generator.noteOn(silent, 100);
            auto out = renderSections(generator, kJoin).organ;
            if (joinedLate)
                for (int silent : kSilentKeys)
                    generator.noteOn(silent, 100);
            const auto rest = renderSections(generator, kLength - kJoin).organ;
            out.insert(out.end(), rest.begin(), rest.end());
            return out;
        };
        const auto late = render(true), early = render(false);
        const double level = PolyphonyGain::lawGain(7) * kUnityTarget;

        // From the end of the glide on, the two sound alike.
        const int from = kJoin + static_cast<int>(0.02 * kSilentKeysRate) + 2 * kBlock;
        double worst = 0.0;
        for (int n = from; n < kLength; ++n)
            worst = std::max(worst, static_cast<double>(std::abs(late[(size_t)n] - early[(size_t)n])));
        EXPECT_LT(worst, 1.0e-3 * level) << "key " << key;
    }
}
