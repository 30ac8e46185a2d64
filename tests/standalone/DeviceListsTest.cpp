// Channel pair names, channel ticks within their limits, buffer-size texts and the input meter's law.

#include "FakeAudioDevice.h"
#include "standalone/AudioDeviceSettingsPanel.h"

#include <gtest/gtest.h>

using orvane::AudioDeviceSettingsPanel;
using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;

namespace
{
juce::BigInteger bits(std::initializer_list<int> set)
{
    juce::BigInteger result;
    for (int bit : set)
        result.setBit(bit);
    return result;
}
} // namespace

TEST(ChannelPairName, JoinsTwoChannelNamesAfterTheirCommonWords)
{
    struct Case
    {
        const char *first, *second, *expected;
    };
    const Case cases[] = {
        {"Out 1", "Out 2", "Out 1 + 2"},       {"input 11", "input 12", "input 11 + 12"},
        {"Left", "Right", "Left + Right"},     {"Ch 9", "ch 10", "Ch 9 + 10"},
        {" Mic A ", "Mic B", "Mic A + Mic B"}, {"Line In 1", "Line Out 2", "Line In 1 + Out 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChannelList::getNameForChannelPair(c.first, c.second), juce::String(c.expected))
            << c.first << " / " << c.second;
}

TEST(ChannelFlip, KeepsTheActiveCountWithinItsLimits)
{
    struct Case
    {
        std::initializer_list<int> before;
        int bit, minimum, maximum;
        std::initializer_list<int> after;
    };
    const Case cases[] = {
        {{0, 1}, 2, 0, 2, {1, 2}}, // at the maximum: the lowest goes when the new bit is above it
        {{1, 2}, 0, 0, 2, {0, 1}}, // ... the highest when the new bit is not above the lowest
        {{0}, 0, 1, 2, {0}},       // unticking refused at the minimum
        {{0, 1}, 0, 1, 2, {1}},    // unticking allowed above it
        {{}, 3, 0, 2, {3}},        // ticking below the maximum adds
        {{0, 1, 2}, 5, 0, 8, {0, 1, 2, 5}},
    };
    for (const auto& c : cases)
    {
        auto channels = bits(c.before);
        ChannelList::flipBit(channels, c.bit, c.minimum, c.maximum);
        EXPECT_EQ(channels, bits(c.after)) << "bit " << c.bit << " min " << c.minimum << " max " << c.maximum;
    }
}

TEST(BufferSizeText, ShowsTheLatencyAtTheRateWithOneDecimal)
{
    struct Case
    {
        int samples;
        double rateHz;
        const char* expected;
    };
    const Case cases[] = {
        {256, 48000.0, "256 samples (5.3 ms)"},
        {256, 0.0, "256 samples (5.3 ms)"}, // an unknown rate counts as 48000 Hz
        {16, 44100.0, "16 samples (0.4 ms)"},
        {4096, 96000.0, "4096 samples (42.7 ms)"},
        {512, 44100.0, "512 samples (11.6 ms)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioDeviceSettingsPanel::bufferSizeText(c.samples, c.rateHz), juce::String(c.expected));
}

TEST(InputLevelMeter, ShowsTheCubeRootOfTheLevel)
{
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f}, {0.125f, 0.5f}, {1.0f, 1.0f}, {0.001f, 0.1f}, {0.027f, 0.3f}};
    for (const auto& [level, shown] : cases)
        EXPECT_NEAR(orvane::OrvaneSimpleDeviceManagerInputLevelMeter::displayedLevel(level), shown, 1e-6f) << level;
}
