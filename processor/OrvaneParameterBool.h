#pragma once

#include "dsp/LinearRamp.h"
#include "processor/OrvaneParameterFloat.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>

namespace orvane
{
// An on/off parameter with two display texts (off first) and one value ramp that the audio engine steps per sample.
// The stored value is the value last given to setValue, unrounded. The ramp hand-over works as in OrvaneParameterFloat.
class OrvaneParameterBool : public juce::RangedAudioParameter
{
public:
    OrvaneParameterBool(const juce::ParameterID& id, const juce::String& displayName, bool defaultOn,
                        ParameterChangedCallback callback, const juce::StringArray& texts);

    // The name is the ID's text with its spaces.
    OrvaneParameterBool(const juce::ParameterID& id, bool defaultOn, ParameterChangedCallback callback,
                        const juce::StringArray& texts);

    float getValue() const override { return value.load(); }
    void setValue(float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // Empty hook for derived classes.
    virtual void valueChanged(bool) {}

    float getStoredValue() const noexcept { return value.load(); }
    void setDefaultToCurrentValue() noexcept { defaultValue = value.load(); }

    void prepareRamps(double sampleRate) noexcept;
    LinearRamp& getValueRamp() noexcept;

private:
    void applyPendingRampTarget() noexcept;

    juce::NormalisableRange<float> range{0.0f, 1.0f, 1.0f};
    std::atomic<float> value{0.0f};
    float defaultValue = 0.0f;
    std::function<juce::String(bool, int)> boolToText;
    std::function<bool(const juce::String&)> textToBool;
    ParameterChangedCallback parameterChangedCallback;

    LinearRamp valueRamp;
    std::atomic<float> pendingTarget{valueRamp.getTarget()};
    std::atomic<bool> rampTargetChanged{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneParameterBool)
};
} // namespace orvane
