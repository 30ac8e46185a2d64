#pragma once

#include "dsp/LinearRamp.h"
#include "processor/ParameterType.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>

namespace orvane
{
// Reports every change to its owner by display name and normalised value.
using ParameterChangedCallback = std::function<void(const juce::String&, float)>;

// A float parameter with its own range and text functions, and two value ramps (plain value and normalised value) that
// the audio engine steps once per sample.
//
// The stored value is an atomic float that any thread may set. The ramps belong to the audio thread: setValue only
// hands their new targets over through atomics, and getValueRamp / getNormalisedRamp / prepareRamps (audio thread or
// preparation, never concurrently with each other) apply the latest targets before returning the ramp.
class OrvaneParameterFloat : public juce::RangedAudioParameter
{
public:
    // Explicit range and text functions; an empty function is replaced by a built-in one.
    OrvaneParameterFloat(const juce::ParameterID& id, float defaultNormalised, juce::NormalisableRange<float> range,
                         ValueToTextFunction valueToText, TextToValueFunction textToValue,
                         ParameterChangedCallback callback, bool isMeta);

    // The same with a default of 0.5 and meta false.
    OrvaneParameterFloat(const juce::ParameterID& id, juce::NormalisableRange<float> range,
                         ValueToTextFunction valueToText, TextToValueFunction textToValue,
                         ParameterChangedCallback callback);

    // Range and text functions from a parameter type (see ParameterType).
    OrvaneParameterFloat(const juce::ParameterID& id, ParameterChangedCallback callback, int parameterType,
                         bool isMeta = false, float defaultNormalised = 0.5f, float rangeStart = 0.0f,
                         float rangeEnd = 1.0f);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // Empty hook for derived classes.
    virtual void valueChanged(float) {}

    // The value in the range's own units, always a snapped legal value.
    float getStoredValue() const noexcept { return value.load(); }

    // Makes the current value the default that getDefaultValue reports.
    void setDefaultToCurrentValue() noexcept { defaultValue = value.load(); }

    // Re-times both ramps to 10 ms at the new rate and ends any glide at the latest target.
    void prepareRamps(double sampleRate) noexcept;

    LinearRamp& getValueRamp() noexcept;
    LinearRamp& getNormalisedRamp() noexcept;

private:
    void applyPendingRampTargets() noexcept;

    juce::NormalisableRange<float> range;
    std::atomic<float> value{0.0f};
    float defaultValue = 0.0f;
    ValueToTextFunction valueToText;
    TextToValueFunction textToValue;
    ParameterChangedCallback parameterChangedCallback;

    LinearRamp valueRamp;
    LinearRamp normalisedRamp;
    std::atomic<float> pendingValueTarget{valueRamp.getTarget()};
    std::atomic<float> pendingNormalisedTarget{normalisedRamp.getTarget()};
    std::atomic<bool> rampTargetsChanged{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneParameterFloat)
};
} // namespace orvane
