#pragma once

#include <JuceHeader.h>

#include <functional>

namespace orvane
{
// The number that picks a float parameter's range mapping and its text functions. Creators pass it as a plain int.
struct ParameterType
{
    enum : int
    {
        percent = 0,
        bipolarPercent = 1,
        gain = 2,
        logGain = 3,
        frequency = 4,
        quarticFrequency = 5,
        signedLinear = 6,
        squaredLinear = 7,
        pan = 8,
        panDash = 9,
        stereoWidth = 10,
        bipolar = 11,
        negativeBipolar = 12 // -200..0, identity mapping, texts of bipolar; no parameter uses it
    };
};

// (value in range units, normalised value as given to getText, maximum text length)
using ValueToTextFunction = std::function<juce::String(float, float, int)>;
// text -> value in range units; the parameter snaps and normalises it
using TextToValueFunction = std::function<float(const juce::String&)>;

// The range of a parameter type: interval 0, skew 1, no snapping beyond limiting to the range. Types with a fixed range
// ignore start and end; unknown types give JUCE's plain linear range from start to end.
juce::NormalisableRange<float> makeRangeForType(int type, float start, float end);

// The text functions of a parameter type; empty functions for an unknown type.
ValueToTextFunction makeValueToTextForType(int type);
TextToValueFunction makeTextToValueForType(int type);
} // namespace orvane
