/*
 * Builds, for each parameter type number, the NormalisableRange that maps a 0..1 position to a
 * value in range units and back, plus the functions that turn such a value into display text and
 * typed text back into a value. Each mapped range pairs a from-0..1 remap with its inverse to-0..1
 * remap. The text functions then work in range units, so the percent-like types see 0..1 and the
 * bipolar types see -100..100. Unknown types get a plain linear range and empty text functions.
 */
#include "processor/ParameterType.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr float kFixedBipolarStart = -100.0f;
constexpr float kFixedBipolarEnd = 100.0f;
constexpr float kNegativeBipolarStart = -200.0f;
constexpr float kLowestDecibels = -100.0f;
constexpr float kKiloHertzThreshold = 999.0f;
constexpr double kThreeDecimalsBelowHz = 0.1;
constexpr float kTwoDecimalsBelowHz = 20.0f;
constexpr double kBipolarOffLimit = 0.001;
constexpr float kBipolarTypedOffset = 0.0001f; // keeps a typed whole number clear of truncation after the round trip

using Remap = juce::NormalisableRange<float>::ValueRemapFunction;

juce::NormalisableRange<float> makeMappedRange(float start, float end, Remap from0to1, Remap to0to1)
{
    return juce::NormalisableRange<float>(start, end, std::move(from0to1), std::move(to0to1));
}

float identity(float, float, float x)
{
    return x;
}

// Gain law: unity in the middle with a squared lower half when the range straddles 1, squared throughout when it stays
// at or below 1, logarithmic when it starts at 1 or more.
float gainFrom0to1(float s, float e, float v)
{
    if (s >= 1.0f)
        return std::exp(std::log(s) + v * (std::log(e) - std::log(s)));

    // With s = 0 and e = 4, v = 0.25 gives root 0.5 and so 0.25, v = 0.5 gives exactly 1, and v =
    // 0.75 gives 1 + 0.25 * 2 * 3 = 2.5.
    if (e > 1.0f)
    {
        if (v <= 0.5f)
        {
            const double root = static_cast<double>(s) + 2.0 * static_cast<double>(v) * (1.0 - static_cast<double>(s));
            return static_cast<float>(root * root);
        }

        return 1.0f + (v - 0.5f) * 2.0f * (e - 1.0f);
    }

    // With s = 0 and e = 1, v = 0.5 gives 0.25.
    const double root = static_cast<double>(s) + static_cast<double>(v) * (static_cast<double>(e) - s);
    return static_cast<float>(root * root);
}

float logTo0to1(float s, float e, float x)
{
    // The log of zero or a negative gain is not finite, so such values sit at the bottom of the
    // range.
    if (x <= 0.0f)
        return 0.0f;

    return (std::log(x) - std::log(s)) / (std::log(e) - std::log(s));
}

float gainTo0to1(float s, float e, float x)
{
    if (s >= 1.0f)
        return logTo0to1(s, e, x);

    if (e > 1.0f)
    {
        // This inverts the squared lower half: with s = 0, x = 0.25 gives (0.5 - 0) * 0.5 / 1 =
        // 0.25.
        if (x <= 1.0f)
            return (std::sqrt(x) - s) * 0.5f / (1.0f - s);

        // This inverts the linear upper half: with e = 4, x = 2.5 gives 0.5 + 1.5 * 0.5 / 3 =
        // 0.75.
        return 0.5f + (x - 1.0f) * 0.5f / (e - 1.0f);
    }

    return (std::sqrt(x) - s) / (e - s);
}

float logFrom0to1(float s, float e, float v)
{
    return std::exp(std::log(s) + v * (std::log(e) - std::log(s)));
}

float quarticFrom0to1(float s, float e, float v)
{
    const double p = static_cast<double>(v);
    // Over 20..20000, v = 0.5 gives 20 + 19980 * 0.0625 = 1268.75, so most of the travel covers
    // the low end.
    return static_cast<float>(s + (static_cast<double>(e) - s) * p * p * p * p);
}

float quarticTo0to1(float s, float e, float x)
{
    return static_cast<float>(std::pow((static_cast<double>(x) - s) / (static_cast<double>(e) - s), 0.25));
}

float linearFrom0to1(float s, float e, float v)
{
    return static_cast<float>(s + (static_cast<double>(e) - s) * static_cast<double>(v));
}

float linearTo0to1(float s, float e, float x)
{
    return static_cast<float>((static_cast<double>(x) - s) / (static_cast<double>(e) - s));
}

float squaredFrom0to1(float s, float e, float v)
{
    const double p = static_cast<double>(v);
    // v = 0.5 lands a quarter of the way from s to e.
    return static_cast<float>(s + (static_cast<double>(e) - s) * p * p);
}

float squaredTo0to1(float s, float e, float x)
{
    return static_cast<float>(std::sqrt((static_cast<double>(x) - s) / (static_cast<double>(e) - s)));
}

float bipolarFrom0to1(float, float, float v)
{
    // The range ends are ignored: v = 0.25 gives -50, and bipolarTo0to1 brings -50 back to (100 -
    // 50) * 0.005 = 0.25.
    return 200.0f * v - 100.0f;
}
float bipolarTo0to1(float, float, float x)
{
    return (100.0f + x) * 0.005f;
}

// Truncation toward zero, written as JUCE writes an int.
juce::String whole(float x)
{
    return juce::String(static_cast<int>(x));
}

float leadingNumber(const juce::String& text)
{
    // Reads the number the text starts with, so "12 dB" gives 12 and text with no number gives 0.
    return text.getFloatValue();
}

juce::String percentText(float x)
{
    // 0.456 gives "45%".
    return whole(100.0f * x) + "%";
}

juce::String bipolarPercentText(float x)
{
    // 0.75 gives "+50%", 0.25 gives "-50%", and only exactly 0.5 gives "off".
    if (x > 0.5f)
        return "+" + whole((x - 0.5f) * 2.0f * 100.0f) + "%";

    if (x < 0.5f)
        return "-" + whole(100.0f * (1.0f - 2.0f * x)) + "%";

    return "off";
}

juce::String decibelText(float x, bool zeroIsMinusInfinity)
{
    if (zeroIsMinusInfinity && x == 0.0f)
        return "-inf";

    // Values that are not positive, and tiny ones such as 0.00001, print at the -100 dB floor; 0.5
    // prints as "-6.0 dB".
    float decibels = kLowestDecibels;

    if (x > 0.0f)
        decibels = juce::jmax(kLowestDecibels, 20.0f * std::log10(x));

    return juce::String(decibels, 1) + " dB";
}

juce::String frequencyText(float x)
{
    // 1500 gives "1.5kHz", 0.05 gives "0.050Hz", 5.5 gives "5.50Hz" and 440.7 gives "440Hz".
    if (x > kKiloHertzThreshold)
        return juce::String(x / 1000.0f, 1) + "kHz";

    if (static_cast<double>(x) < kThreeDecimalsBelowHz)
        return juce::String(x, 3) + "Hz";

    if (x < kTwoDecimalsBelowHz)
        return juce::String(x, 2) + "Hz";

    return whole(x) + "Hz";
}

juce::String panText(float x, const char* centreText)
{
    // 30 gives "30R", -30 gives "30L", and 0 gives the caller's centre text.
    if (x > 0.0f)
        return whole(x) + "R";

    if (x < 0.0f)
        return whole(-x) + "L";

    return centreText;
}

juce::String stereoWidthText(float x)
{
    // Only these three exact values get words; 0.25 gives "25%".
    if (x == 0.0f)
        return "mono";

    if (x == 0.5f)
        return "off";

    if (x == 1.0f)
        return "wide";

    return percentText(x);
}

juce::String bipolarText(float x)
{
    // A dead zone of ±0.001 prints "off"; 12.7 gives "+12" and -3.2 gives "-3".
    if (static_cast<double>(x) > kBipolarOffLimit)
        return "+" + whole(x);

    if (static_cast<double>(x) < -kBipolarOffLimit)
        return whole(x);

    return "off";
}

float decibelsToGain(const juce::String& text)
{
    const auto decibels = leadingNumber(text);
    // "-6 dB" gives 10^-0.3, about 0.501; -100 dB or lower gives 0, while text with no number
    // reads as 0 dB and gives 1.
    return decibels > kLowestDecibels ? std::pow(10.0f, 0.05f * decibels) : 0.0f;
}

float panFromText(const juce::String& text)
{
    const auto n = leadingNumber(text);
    // An "L" anywhere makes the value negative: "30L" gives -30, while "30R" and "Center" give 30
    // and 0.
    return text.containsIgnoreCase("L") ? -n : n;
}
} // namespace

juce::NormalisableRange<float> makeRangeForType(int type, float start, float end)
{
    switch (type)
    {
        case ParameterType::percent:
        case ParameterType::bipolarPercent:
        case ParameterType::stereoWidth:
            // These types ignore start and end; the value is the 0..1 fraction itself, which is
            // what their text functions expect.
            return makeMappedRange(0.0f, 1.0f, identity, identity);
        case ParameterType::gain:
            return makeMappedRange(start, end, gainFrom0to1, gainTo0to1);
        case ParameterType::logGain:
        case ParameterType::frequency:
            return makeMappedRange(start, end, logFrom0to1, logTo0to1);
        case ParameterType::quarticFrequency:
            return makeMappedRange(start, end, quarticFrom0to1, quarticTo0to1);
        case ParameterType::signedLinear:
            return makeMappedRange(start, end, linearFrom0to1, linearTo0to1);
        case ParameterType::squaredLinear:
            return makeMappedRange(start, end, squaredFrom0to1, squaredTo0to1);
        case ParameterType::pan:
        case ParameterType::panDash:
        case ParameterType::bipolar:
            // Pan and bipolar are pinned to -100..100 whatever start and end are passed.
            return makeMappedRange(kFixedBipolarStart, kFixedBipolarEnd, bipolarFrom0to1, bipolarTo0to1);
        case ParameterType::negativeBipolar:
            return makeMappedRange(kNegativeBipolarStart, 0.0f, identity, identity);
        default:
            // No remap functions, so JUCE's own linear mapping from start to end applies.
            return juce::NormalisableRange<float>(start, end);
    }
}

ValueToTextFunction makeValueToTextForType(int type)
{
    switch (type)
    {
        case ParameterType::percent:
            return [](float x, float, int) { return percentText(x); };
        case ParameterType::bipolarPercent:
            return [](float x, float, int) { return bipolarPercentText(x); };
        case ParameterType::gain:
            return [](float x, float, int) { return decibelText(x, true); };
        case ParameterType::logGain:
            return [](float x, float, int) { return decibelText(x, false); };
        case ParameterType::frequency:
        case ParameterType::quarticFrequency:
            return [](float x, float, int) { return frequencyText(x); };
        case ParameterType::signedLinear:
            // 2.5 gives "+2.5" and -1 gives "-1.0"; zero gets no sign.
            return [](float x, float, int) { return (x > 0.0f ? "+" : "") + juce::String(x, 1); };
        case ParameterType::squaredLinear:
            return [](float x, float, int) { return juce::String(x, 1); };
        case ParameterType::pan:
            return [](float x, float, int) { return panText(x, "Center"); };
        case ParameterType::panDash:
            return [](float x, float, int) { return panText(x, "-"); };
        case ParameterType::stereoWidth:
            return [](float x, float, int) { return stereoWidthText(x); };
        case ParameterType::bipolar:
        case ParameterType::negativeBipolar:
            return [](float x, float, int) { return bipolarText(x); };
        default:
            return {};
    }
}

TextToValueFunction makeTextToValueForType(int type)
{
    switch (type)
    {
        case ParameterType::percent:
        case ParameterType::stereoWidth:
            // "45%" gives 0.45.
            return [](const juce::String& text) { return leadingNumber(text) / 100.0f; };
        case ParameterType::bipolarPercent:
            return [](const juce::String& text)
            {
                const auto n = leadingNumber(text);
                // "50%" gives 0.75 and "-50%" gives 0.25; "off" or any text without a number reads
                // as 0 and gives the centre, 0.5.
                return n != 0.0f ? n / 100.0f * 0.5f + 0.5f : 0.5f;
            };
        case ParameterType::gain:
        case ParameterType::logGain:
            return decibelsToGain;
        case ParameterType::frequency:
        case ParameterType::quarticFrequency:
            return [](const juce::String& text)
            {
                const auto n = leadingNumber(text);
                // A "k" anywhere scales by 1000, so "1.5kHz" gives 1500 and "440Hz" gives 440.
                return text.containsIgnoreCase("k") ? n * 1000.0f : n;
            };
        case ParameterType::signedLinear:
        case ParameterType::squaredLinear:
            return leadingNumber;
        case ParameterType::pan:
            return panFromText;
        case ParameterType::panDash:
            // A lone dash, which is what panText writes for the centre, reads back as 0.
            return [](const juce::String& text) { return text == "-" ? 0.0f : panFromText(text); };
        case ParameterType::bipolar:
        case ParameterType::negativeBipolar:
            return [](const juce::String& text)
            {
                const auto n = leadingNumber(text);

                // "5" gives 5.0001 and "-5" gives -5.0001; zero and text with no number give
                // exactly 0, which prints as "off".
                if (n > 0.0f)
                    return n + kBipolarTypedOffset;

                if (n < 0.0f)
                    return n - kBipolarTypedOffset;

                return 0.0f;
            };
        default:
            return {};
    }
}
} // namespace orvane
