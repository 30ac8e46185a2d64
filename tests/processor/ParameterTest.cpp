/*
 * Tests the float, choice and bool parameter classes. It covers how the ID and display name come
 * from the name-and-version pair, when each class calls its owner's callback, and how setValue
 * limits or rounds a normalised value. It also checks text conversion both ways and the value
 * ramps each parameter keeps for the audio thread. CallbackLog records every callback call, so a
 * test can check how many reports came and what they carried. The ramp tests call prepareRamps
 * with a sample rate before stepping, and the last test steps a ramp while another thread keeps
 * setting the value.
 */
#include "processor/OrvaneParameterBool.h"
#include "processor/OrvaneParameterChoice.h"
#include "processor/OrvaneParameterFloat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

using orvane::ParameterType;

namespace
{
// Records every call of an owner callback.
struct CallbackLog
{
    // Each call is stored in order as the pair (parameter name, normalised value), so back() is
    // the latest report.
    std::vector<std::pair<juce::String, float>> calls;

    // The lambda captures this, so the log must outlive every parameter given the callback. Each
    // test declares its log first, so the log is destroyed last.
    orvane::ParameterChangedCallback callback()
    {
        return [this](const juce::String& name, float value) { calls.emplace_back(name, value); };
    }
};

// Index 0 is the text for false and index 1 the text for true.
const juce::StringArray offOn{"off", "on"};
} // namespace

TEST(OrvaneParameters, IdHasNoSpacesAndNameKeepsThem)
{
    CallbackLog log;
    orvane::OrvaneParameterFloat depth({"Vibrato Depth", 2}, log.callback(), ParameterType::percent);
    orvane::OrvaneParameterChoice wave({"Vibrato Wave", 1}, 1.0f, log.callback(), {"S&H", "SQUARE", "SINE"}, true);
    orvane::OrvaneParameterBool sharp({"Key Tuning C#", 1}, false, log.callback(), offOn);
    // This constructor takes an explicit display name, which replaces the one in the pair while
    // the ID still comes from the pair. A null callback is accepted.
    orvane::OrvaneParameterBool named({"Echo Sync", 1}, "Sync Of Echo", true, nullptr, offOn);

    const std::vector<std::tuple<juce::RangedAudioParameter*, const char*, const char*, int>> cases{
        {&depth, "VibratoDepth", "Vibrato Depth", 2},
        {&wave, "VibratoWave", "Vibrato Wave", 1},
        {&sharp, "KeyTuningC#", "Key Tuning C#", 1},
        {&named, "EchoSync", "Sync Of Echo", 1},
    };

    for (const auto& [parameter, id, name, version] : cases)
    {
        EXPECT_EQ(parameter->getParameterID(), juce::String(id));
        // A maximum length of 100 is long enough that no name here is cut short.
        EXPECT_EQ(parameter->getName(100), juce::String(name));
        EXPECT_EQ(parameter->getVersionHint(), version);
        EXPECT_EQ(parameter->getLabel(), juce::String());
        EXPECT_TRUE(parameter->isAutomatable());
    }

    // Only the float reports while it is built: once directly, once through setValue with the default.
    ASSERT_EQ(log.calls.size(), 2u);
    for (const auto& [name, value] : log.calls)
    {
        EXPECT_EQ(name, "Vibrato Depth");
        // No default was given to the float, and both reports carry 0.5: once directly, once
        // through setValue with that default.
        EXPECT_EQ(value, 0.5f);
    }
}

TEST(OrvaneParameters, StepsAndKindsFollowTheClass)
{
    // The fourth argument, true, is what makes this float a meta parameter. The choice's last
    // argument, false, makes it not automatable, where true in the first test made it automatable.
    orvane::OrvaneParameterFloat level({"Level", 1}, nullptr, ParameterType::percent, true);
    orvane::OrvaneParameterChoice mode({"Mode", 1}, 0.0f, nullptr, {"A", "B", "C", "D"}, false);
    orvane::OrvaneParameterBool gate({"Gate", 1}, true, nullptr, offOn);

    EXPECT_EQ(level.getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_FALSE(level.isDiscrete());
    EXPECT_TRUE(level.isMetaParameter());
    // A choice has one step per text, here 4.
    EXPECT_EQ(mode.getNumSteps(), 4);
    EXPECT_TRUE(mode.isDiscrete());
    EXPECT_FALSE(mode.isBoolean());
    EXPECT_FALSE(mode.isAutomatable());
    EXPECT_EQ(gate.getNumSteps(), 2);
    EXPECT_TRUE(gate.isBoolean());
    EXPECT_FALSE(gate.isMetaParameter());
}

TEST(OrvaneParameterFloat, SetValueLimitsTheValueButNotTheNormalisedRamp)
{
    CallbackLog log;
    orvane::OrvaneParameterFloat rate({"Phaser Rate", 2}, log.callback(), ParameterType::frequency, false, 0.5f, 0.01f,
                                      20.0f);
    // The frequency type maps 0.5 to the geometric mean of the range: sqrt(0.01 × 20) = sqrt(0.2)
    // ≈ 0.4472.
    EXPECT_NEAR(rate.getStoredValue(), 0.4472136f, 1.0e-6f);
    EXPECT_EQ(rate.getText(rate.getValue(), 0), "0.45Hz");

    // 1.7 is above the normalised range, so the stored plain value is clamped to 20 and getValue
    // to 1. The normalised ramp keeps 1.7 as its target, and the callback gets the clamped 1.0.
    rate.setValue(1.7f);
    EXPECT_EQ(rate.getStoredValue(), 20.0f);
    EXPECT_EQ(rate.getValue(), 1.0f);
    EXPECT_EQ(rate.getNormalisedRamp().getTarget(), 1.7f);
    EXPECT_EQ(rate.getValueRamp().getTarget(), 20.0f);
    EXPECT_EQ(log.calls.back().second, 1.0f);

    rate.setValue(-0.2f);
    EXPECT_EQ(rate.getStoredValue(), 0.01f);
    EXPECT_EQ(rate.getValue(), 0.0f);
}

TEST(OrvaneParameterFloat, DefaultTextsFollowTheInterval)
{
    struct Case
    {
        float interval;
        float normalised;
        int maximumLength;
        const char* text;
    };

    // With no interval the text has seven decimals, and a maximum length of 4 cuts that to "0.50".
    // An interval of 0.25 gives two decimals, 0.001 gives three and 1.0 gives none.
    const std::vector<Case> cases{
        {0.0f, 0.5f, 0, "0.5000000"}, {0.0f, 0.5f, 4, "0.50"}, {0.25f, 0.5f, 0, "0.50"},
        {0.001f, 0.5f, 0, "0.500"},   {1.0f, 1.0f, 0, "1"},
    };

    for (const auto& c : cases)
    {
        orvane::OrvaneParameterFloat parameter({"Plain", 1}, juce::NormalisableRange<float>(0.0f, 1.0f, c.interval),
                                               nullptr, nullptr, nullptr);
        EXPECT_EQ(parameter.getText(c.normalised, c.maximumLength), juce::String(c.text)) << c.interval;
        // With an interval of 1, the parsed 0.75 snaps to the nearest step, 1.0.
        EXPECT_FLOAT_EQ(parameter.getValueForText("0.75"), c.interval == 1.0f ? 1.0f : 0.75f) << c.interval;
    }
}

TEST(OrvaneParameterFloat, DefaultIsPlainAndCanBecomeTheCurrentValue)
{
    orvane::OrvaneParameterFloat pan({"Organ Pan", 1}, nullptr, ParameterType::pan);
    // The pan range is -100 to 100, so the default normalised 0.5 is stored as plain 0, shown as
    // "Center".
    EXPECT_EQ(pan.getStoredValue(), 0.0f);
    EXPECT_EQ(pan.getText(pan.getDefaultValue(), 0), "Center");

    pan.setValue(0.25f);
    // The default is still 0.5 after the value changes; only setDefaultToCurrentValue moves it to
    // the current 0.25.
    EXPECT_EQ(pan.getDefaultValue(), 0.5f);
    pan.setDefaultToCurrentValue();
    EXPECT_EQ(pan.getDefaultValue(), 0.25f);
}

TEST(OrvaneParameterChoice, RoundsHalvesToEvenAndReadsOnlyExactTexts)
{
    CallbackLog log;
    // Building the choice does not call the callback. The default of 1.0 normalised becomes index
    // 2, the last of three texts.
    orvane::OrvaneParameterChoice wave({"Vibrato Wave", 1}, 1.0f, log.callback(), {"S&H", "SQUARE", "SINE"}, true);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(wave.getStoredValue(), 2.0f);
    EXPECT_EQ(wave.getDefaultValue(), 1.0f);

    // The normalised value is scaled by 2, the number of texts less one, then rounded with halves
    // going to the even index. So 0.74 gives 1.48 and index 1, 0.75 gives 1.5 and index 2, and
    // 0.25 gives 0.5 and index 0. Out-of-range 1.4 and -1.0 land on the ends, 2 and 0.
    const std::vector<std::pair<float, float>> settings{
        {0.74f, 1.0f}, {0.75f, 2.0f}, {0.25f, 0.0f}, {1.4f, 2.0f}, {-1.0f, 0.0f}};

    for (const auto& [normalised, index] : settings)
    {
        wave.setValue(normalised);
        EXPECT_EQ(wave.getStoredValue(), index) << normalised;
        EXPECT_EQ(wave.getValue(), index / 2.0f) << normalised;
        EXPECT_EQ(log.calls.back().first, "Vibrato Wave");
        EXPECT_EQ(log.calls.back().second, index / 2.0f);
    }

    EXPECT_EQ(wave.getText(0.5f, 0), "SQUARE");
    EXPECT_EQ(wave.getValueForText("SINE"), 1.0f);
    // Text is matched exactly, case included. A text that matches nothing reads as 0.
    EXPECT_EQ(wave.getValueForText("Sine"), 0.0f);
    EXPECT_EQ(wave.getValueForText("TRIANGLE"), 0.0f);
}

TEST(OrvaneParameterBool, KeepsTheRawValueAndReadsWords)
{
    CallbackLog log;
    orvane::OrvaneParameterBool enable({"Drive Enable", 2}, false, log.callback(), offOn);
    EXPECT_TRUE(log.calls.empty());

    // Unlike the choice, the bool keeps the raw 0.3 rather than rounding it, in its value, its
    // ramp target and its report, but shows it with the false text.
    enable.setValue(0.3f);
    EXPECT_EQ(enable.getValue(), 0.3f);
    EXPECT_EQ(enable.getText(enable.getValue(), 0), "off");
    EXPECT_EQ(enable.getValueRamp().getTarget(), 0.3f);
    EXPECT_EQ(log.calls.back().second, 0.3f);

    // These cases read "Enable", "YES", "on" and "2" as true, and "Off", "banana" and "0" as
    // false.
    const std::vector<std::pair<const char*, float>> words{
        {"Enable", 1.0f}, {"YES", 1.0f}, {"on", 1.0f}, {"2", 1.0f}, {"Off", 0.0f}, {"banana", 0.0f}, {"0", 0.0f}};
    for (const auto& [text, value] : words)
        EXPECT_EQ(enable.getValueForText(text), value) << text;

    orvane::OrvaneParameterBool mode({"Ensemble Mode", 1}, false, nullptr, {"I", "II"});
    EXPECT_EQ(mode.getText(1.0f, 0), "II");
    // Custom texts read back too. Lowercase "i" also gives 0, the same as the false text "I".
    EXPECT_EQ(mode.getValueForText("II"), 1.0f); // every text the parameter shows reads back
    EXPECT_EQ(mode.getValueForText("i"), 0.0f);
}

TEST(OrvaneParameterRamps, StartAtTheParametersOwnValueBeforeAnySet)
{
    struct Case
    {
        bool on;
        float expected;
    };
    for (const Case c : {Case{true, 1.0f}, Case{false, 0.0f}})
    {
        orvane::OrvaneParameterBool enable({"Echo Enable", 1}, c.on, nullptr, offOn);
        // Even before prepareRamps the ramp already holds the constructed value rather than 0, and
        // after preparing it does not glide there.
        EXPECT_EQ(enable.getValueRamp().getCurrent(), c.expected) << c.on;
        enable.prepareRamps(48000.0);
        EXPECT_EQ(enable.getValueRamp().getCurrent(), c.expected) << c.on;
        EXPECT_EQ(enable.getValueRamp().getNext(), c.expected) << c.on;
        EXPECT_FALSE(enable.getValueRamp().isActive()) << c.on;
    }

    struct FloatCase
    {
        float defaultNormalised;
        float plain;
    };
    // The percent range is 0 to 1, so each plain value equals its normalised default.
    for (const FloatCase c : {FloatCase{0.0f, 0.0f}, FloatCase{0.5f, 0.5f}, FloatCase{1.0f, 1.0f}})
    {
        orvane::OrvaneParameterFloat mix({"Echo Mix", 1}, nullptr, ParameterType::percent, false, c.defaultNormalised);
        mix.prepareRamps(48000.0);
        EXPECT_EQ(mix.getValueRamp().getCurrent(), c.plain) << c.defaultNormalised;
        EXPECT_EQ(mix.getNormalisedRamp().getCurrent(), c.defaultNormalised) << c.defaultNormalised;
        EXPECT_EQ(mix.getValueRamp().getNext(), c.plain) << c.defaultNormalised;
        EXPECT_FALSE(mix.getValueRamp().isActive()) << c.defaultNormalised;
    }
}

TEST(OrvaneParameterRamps, GlideTenMillisecondsAndLandOnTheValue)
{
    constexpr double sampleRate = 48000.0;
    // A glide of 10 ms at 48000 Hz is 480 samples.
    constexpr int rampSamples = 480;

    orvane::OrvaneParameterFloat mix({"Echo Mix", 1}, nullptr, ParameterType::percent, false, 0.0f);
    orvane::OrvaneParameterBool enable({"Echo Enable", 1}, false, nullptr, offOn);
    // Setting the bool to 0 before preparing leaves both ramps starting from 0, so both glides
    // below rise from the same point.
    enable.setValue(0.0f);
    mix.prepareRamps(sampleRate);
    enable.prepareRamps(sampleRate);
    EXPECT_EQ(mix.getValueRamp().getCurrent(), 0.0f);
    EXPECT_EQ(enable.getValueRamp().getCurrent(), 0.0f);

    mix.setValue(0.8f);
    enable.setValue(1.0f);

    for (auto* ramp : {&mix.getValueRamp(), &enable.getValueRamp()})
    {
        ASSERT_TRUE(ramp->isActive());
        float previous = 0.0f;
        // Steps 1 to 479 must each rise strictly. Step 480 then lands exactly on the target, and
        // the ramp stops being active.
        for (int i = 1; i < rampSamples; ++i)
        {
            const auto next = ramp->getNext();
            EXPECT_GT(next, previous);
            previous = next;
        }
        EXPECT_EQ(ramp->getNext(), ramp->getTarget());
        EXPECT_FALSE(ramp->isActive());
    }

    EXPECT_EQ(mix.getValueRamp().getCurrent(), 0.8f);
    EXPECT_EQ(enable.getValueRamp().getCurrent(), 1.0f);

    // Preparation ends a glide at its target.
    mix.setValue(0.2f);
    mix.prepareRamps(sampleRate);
    EXPECT_EQ(mix.getValueRamp().getCurrent(), 0.2f);
    EXPECT_FALSE(mix.getValueRamp().isActive());
}

TEST(OrvaneParameterRamps, AnotherThreadSetsWhileTheAudioThreadSteps)
{
    // A default of 0.25 puts the ramp's start inside the band the reader checks.
    orvane::OrvaneParameterFloat mix({"Spring Mix", 1}, nullptr, ParameterType::percent, false, 0.25f);
    mix.prepareRamps(48000.0);

    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            // The last pass, i = 19999, is odd and writes 0.75, which is why the final target is
            // 0.75.
            for (int i = 0; i < 20000; ++i)
                mix.setValue((i & 1) != 0 ? 0.75f : 0.25f);
            done = true;
        });

    // The result is gathered into one flag rather than asserted inside the loop, which would
    // report once per bad sample.
    bool legal = true;
    while (!done)
    {
        const auto stored = mix.getStoredValue();
        legal = legal && (stored == 0.25f || stored == 0.75f);

        auto& ramp = mix.getValueRamp();
        // Stepping in 32-sample chunks stands for audio blocks. Every value, even halfway through
        // a glide, must stay between the two written values, with 1e-6 slack.
        for (int i = 0; i < 32; ++i)
        {
            const auto v = ramp.getNext();
            legal = legal && v >= 0.25f - 1.0e-6f && v <= 0.75f + 1.0e-6f;
        }
    }

    writer.join();
    EXPECT_TRUE(legal);
    EXPECT_EQ(mix.getValueRamp().getTarget(), 0.75f);
}
