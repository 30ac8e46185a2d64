#pragma once

#include "engine/EchoEffect.h"
#include "processor/ParameterType.h"

#include <JuceHeader.h>

// Value-to-text and text-to-value functions of the instrument's own parameter formats. Each works on the parameter's
// normalised value (these parameters have a plain 0..1 range, so their real value is the normalised one).
struct KV41ParameterFormats
{
    static constexpr int kNumEchoDivisions = EchoEffect::kNumDivisions;

    // Ensemble rate multiplier 0.1x..1x..4x, shown with 2 decimals and "x".
    static float ensembleRateMultiplier(float v) noexcept;
    static juce::String ensembleRateText(float v);
    static float ensembleRateValue(const juce::String& text);

    // Key tuning -100..+100 cents, shown in whole cents.
    static float keyTuningCents(float v) noexcept;
    static juce::String keyTuningText(float v);
    static float keyTuningValue(const juce::String& text);

    // Reference pitch 420.0Hz..460.0Hz.
    static float masterTuneHz(float v) noexcept;
    static juce::String masterTuneText(float v);
    static float masterTuneValue(const juce::String& text);

    // Spring pre-delay 0..500 ms.
    static juce::String preDelayText(float v);
    static float preDelayValue(const juce::String& text);

    // Echo rate: a tempo division while synced, otherwise a free time of 1 s down to 1 ms.
    static juce::String echoRateText(float v, bool synced);
    static float echoRateValue(const juce::String& text, bool synced);
    static const char* echoDivisionName(int index) noexcept;
};
