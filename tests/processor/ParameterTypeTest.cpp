/*
 * Tests the free functions that turn a ParameterType into a value-to-text function, a
 * text-to-value function and a NormalisableRange. ValueToTextToValue formats each value and parses
 * the text back, which checks both directions at once. TypedCase covers input a user might type
 * that the formatter never produces. RangeCase checks both conversions and the start and end of
 * the range actually made, since several types ignore the bounds they are given. The last two
 * tests go through OrvaneParameterFloat, whose text for a normalised value uses the type's range
 * and formatter.
 */
#include "processor/ParameterType.h"
#include "processor/OrvaneParameterFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using orvane::ParameterType;

namespace
{
struct TextCase
{
    int type;
    float value;
    const char* text;
    // The value the shown text parses back to. It differs from value where the text rounds, as
    // with 0.999 shown as "99%" and read as 0.99.
    float valueRead;
};

struct RangeCase
{
    int type;
    float start, end;
    float normalised;
    float plain;
    // Percent-like types always make 0 to 1, and the pan and bipolar types make -100 to 100,
    // whatever start and end were given.
    float rangeStart, rangeEnd; // the range actually made
};
} // namespace

TEST(ParameterType, ValueToTextToValue)
{
    const std::vector<TextCase> cases{
        {ParameterType::percent, 0.5f, "50%", 0.5f},
        {ParameterType::percent, 0.999f, "99%", 0.99f},
        {ParameterType::percent, 1.0f, "100%", 1.0f},
        {ParameterType::percent, 0.0006f, "0%", 0.0f},
        {ParameterType::bipolarPercent, 0.75f, "+50%", 0.75f},
        {ParameterType::bipolarPercent, 0.25f, "-50%", 0.25f},
        {ParameterType::bipolarPercent, 0.5f, "off", 0.5f},
        {ParameterType::gain, 0.0f, "-inf", 0.0f},
        {ParameterType::gain, 0.5f, "-6.0 dB", 0.5011872f},
        {ParameterType::gain, 1.0f, "0.0 dB", 1.0f},
        {ParameterType::gain, 1.0e-7f, "-100.0 dB", 0.0f},
        {ParameterType::logGain, 0.0f, "-100.0 dB", 0.0f},
        {ParameterType::logGain, 2.0f, "6.0 dB", 1.9952623f},
        {ParameterType::frequency, 3.4641f, "3.46Hz", 3.46f},
        {ParameterType::frequency, 440.0f, "440Hz", 440.0f},
        {ParameterType::frequency, 25.7f, "25Hz", 25.0f},
        {ParameterType::frequency, 999.0f, "999Hz", 999.0f},
        {ParameterType::frequency, 1500.0f, "1.5kHz", 1500.0f},
        {ParameterType::frequency, 999.5f, "1.0kHz", 1000.0f},
        {ParameterType::frequency, 0.05f, "0.050Hz", 0.05f},
        {ParameterType::frequency, 0.001f, "0.001Hz", 0.001f},
        {ParameterType::quarticFrequency, 12000.0f, "12.0kHz", 12000.0f},
        {ParameterType::signedLinear, 2.5f, "+2.5", 2.5f},
        {ParameterType::signedLinear, -3.0f, "-3.0", -3.0f},
        {ParameterType::signedLinear, 0.0f, "0.0", 0.0f},
        {ParameterType::squaredLinear, 1.5f, "1.5", 1.5f},
        {ParameterType::pan, -30.0f, "30L", -30.0f},
        {ParameterType::pan, 30.7f, "30R", 30.0f},
        {ParameterType::pan, 0.0f, "Center", 0.0f},
        {ParameterType::pan, 0.4f, "0R", 0.0f},
        {ParameterType::panDash, 0.0f, "-", 0.0f},
        {ParameterType::panDash, -12.0f, "12L", -12.0f},
        {ParameterType::stereoWidth, 0.25f, "25%", 0.25f},
        {ParameterType::stereoWidth, 0.0f, "mono", 0.0f},
        {ParameterType::stereoWidth, 0.5f, "off", 0.0f}, // the words read back as no number
        {ParameterType::stereoWidth, 1.0f, "wide", 0.0f},
        {ParameterType::bipolar, 20.0f, "+20", 20.0001f},
        {ParameterType::bipolar, -20.0f, "-20", -20.0001f},
        {ParameterType::bipolar, -12.9f, "-12", -12.0001f},
        {ParameterType::bipolar, 0.0005f, "off", 0.0f},
        {ParameterType::bipolar, 0.5f, "+0", 0.0f},
        {ParameterType::negativeBipolar, -50.0f, "-50", -50.0001f},
    };

    for (const auto& c : cases)
    {
        const auto toText = orvane::makeValueToTextForType(c.type);
        const auto toValue = orvane::makeTextToValueForType(c.type);
        ASSERT_TRUE(toText && toValue) << "type " << c.type;

        const auto text = toText(c.value, 0.0f, 0);
        EXPECT_EQ(text, juce::String(c.text)) << "type " << c.type << " value " << c.value;
        // The tolerance grows with the size of the value, e.g. 1e-5 × 12000 = 0.12 for the 12 kHz
        // case, so float rounding of large values does not fail the check.
        EXPECT_NEAR(toValue(text), c.valueRead, 1.0e-5f * juce::jmax(1.0f, std::abs(c.valueRead)))
            << "type " << c.type << " text " << c.text;
    }
}

TEST(ParameterType, TextsThatAreTypedRatherThanShown)
{
    struct TypedCase
    {
        int type;
        const char* text;
        float value;
    };

    const std::vector<TypedCase> cases{
        {ParameterType::percent, "25%", 0.25f},
        {ParameterType::bipolarPercent, "-50%", 0.25f},
        {ParameterType::gain, "-6", 0.5011872f},
        {ParameterType::gain, "-120", 0.0f},
        {ParameterType::frequency, "1.5kHz", 1500.0f},
        {ParameterType::frequency, "250", 250.0f},
        {ParameterType::frequency, "2K", 2000.0f},
        {ParameterType::frequency, "1.5K", 1500.0f},
        {ParameterType::quarticFrequency, "3k", 3000.0f},
        {ParameterType::quarticFrequency, "3K", 3000.0f},
        {ParameterType::pan, "Center", 0.0f},
        {ParameterType::pan, "30l", -30.0f},
        {ParameterType::pan, "30L", -30.0f},
        {ParameterType::panDash, "12l", -12.0f},
        {ParameterType::panDash, "12L", -12.0f},
        {ParameterType::panDash, "12r", 12.0f},
        {ParameterType::bipolar, "+20", 20.0001f},
        {ParameterType::bipolar, "nothing", 0.0f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR(orvane::makeTextToValueForType(c.type)(c.text), c.value, 1.0e-4f) << c.text;
}

TEST(ParameterType, RangesMapBothWays)
{
    const std::vector<RangeCase> cases{
        {ParameterType::percent, 5.0f, 9.0f, 0.3f, 0.3f, 0.0f, 1.0f},
        {ParameterType::bipolarPercent, -1.0f, 3.0f, 0.7f, 0.7f, 0.0f, 1.0f},
        {ParameterType::stereoWidth, 2.0f, 3.0f, 0.2f, 0.2f, 0.0f, 1.0f},
        {ParameterType::gain, 0.0f, 4.0f, 0.25f, 0.25f, 0.0f, 4.0f},    // squared below unity
        {ParameterType::gain, 0.0f, 4.0f, 0.5f, 1.0f, 0.0f, 4.0f},      // unity in the middle
        {ParameterType::gain, 0.0f, 4.0f, 0.75f, 2.5f, 0.0f, 4.0f},     // linear above
        {ParameterType::gain, 0.0f, 1.0f, 0.5f, 0.25f, 0.0f, 1.0f},     // squared throughout
        {ParameterType::gain, 1.0f, 100.0f, 0.5f, 10.0f, 1.0f, 100.0f}, // logarithmic from 1 up
        {ParameterType::logGain, 0.01f, 1.0f, 0.5f, 0.1f, 0.01f, 1.0f},
        {ParameterType::frequency, 1.0f, 12.0f, 0.5f, 3.4641016f, 1.0f, 12.0f},
        {ParameterType::frequency, 0.01f, 20.0f, 0.5f, 0.4472136f, 0.01f, 20.0f},
        {ParameterType::quarticFrequency, 0.0f, 16.0f, 0.5f, 1.0f, 0.0f, 16.0f},
        {ParameterType::signedLinear, -10.0f, 10.0f, 0.25f, -5.0f, -10.0f, 10.0f},
        {ParameterType::squaredLinear, 0.0f, 4.0f, 0.5f, 1.0f, 0.0f, 4.0f},
        {ParameterType::pan, 0.0f, 1.0f, 0.25f, -50.0f, -100.0f, 100.0f},
        {ParameterType::panDash, 3.0f, 4.0f, 0.5f, 0.0f, -100.0f, 100.0f},
        {ParameterType::bipolar, 0.0f, 1.0f, 0.6f, 20.0f, -100.0f, 100.0f},
        {42, 2.0f, 4.0f, 0.5f, 3.0f, 2.0f, 4.0f}, // unknown type: plain linear range
    };

    for (const auto& c : cases)
    {
        const auto range = orvane::makeRangeForType(c.type, c.start, c.end);
        const auto where = "type " + std::to_string(c.type) + " v " + std::to_string(c.normalised);

        EXPECT_EQ(range.start, c.rangeStart) << where;
        EXPECT_EQ(range.end, c.rangeEnd) << where;
        // None of these ranges has a step, which is what lets every plain value round-trip.
        EXPECT_EQ(range.interval, 0.0f) << where;
        EXPECT_NEAR(range.convertFrom0to1(c.normalised), c.plain, 1.0e-5f * juce::jmax(1.0f, std::abs(c.plain)))
            << where;
        EXPECT_NEAR(range.convertTo0to1(c.plain), c.normalised, 1.0e-5f) << where;
    }
}

TEST(ParameterType, SnappingOnlyLimitsAndLogRangesReadZeroAsBottom)
{
    const auto range = orvane::makeRangeForType(ParameterType::frequency, 20.0f, 20000.0f);
    // Snapping only clamps to the ends: 441.3 comes back unchanged, not rounded to a step.
    EXPECT_EQ(range.snapToLegalValue(12.0f), 20.0f);
    EXPECT_EQ(range.snapToLegalValue(30000.0f), 20000.0f);
    EXPECT_EQ(range.snapToLegalValue(441.3f), 441.3f);
    // A log-mapped range still gives 0 for zero or negative plain values, its bottom.
    EXPECT_EQ(range.convertTo0to1(0.0f), 0.0f);
    EXPECT_EQ(range.convertTo0to1(-5.0f), 0.0f);
}

TEST(ParameterType, NegativeBipolarTypeAlwaysShowsOff)
{
    // -200..0 with identity mapping: every normalised value snaps to the end of the range.
    orvane::OrvaneParameterFloat parameter({"Unused", 1}, nullptr, ParameterType::negativeBipolar);

    for (float v : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(parameter.getText(v, 0), "off");
}

TEST(ParameterType, BipolarTextSurvivesTheRoundTripThroughTheNormalisedValue)
{
    orvane::OrvaneParameterFloat parameter({"Feedback", 1}, nullptr, ParameterType::bipolar);

    // Each text parsed to a normalised value and formatted again must come back unchanged, "off"
    // included.
    for (const char* text : {"+20", "-20", "+1", "-99", "off"})
        EXPECT_EQ(parameter.getText(parameter.getValueForText(text), 0), juce::String(text)) << text;
}
