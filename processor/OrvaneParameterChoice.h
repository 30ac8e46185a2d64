#pragma once

#include "processor/OrvaneParameterFloat.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>

namespace orvane
{
// A parameter that picks one of a list of texts. Its stored value is the index as a float; it has no ramp.
class OrvaneParameterChoice : public juce::RangedAudioParameter
{
public:
    OrvaneParameterChoice(const juce::ParameterID& id, float defaultNormalised, ParameterChangedCallback callback,
                          const juce::StringArray& choices, bool isAutomatable);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return choices.size(); }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return false; }
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // Hook for a caller that stores an index straight into `value` (bypassing setValue and the owner callback).
    virtual void valueChanged(int) {}

    float getStoredValue() const noexcept { return value.load(); }
    int getIndex() const noexcept { return juce::roundToInt(value.load()); }
    const juce::StringArray& getChoices() const noexcept { return choices; }
    void setDefaultToCurrentValue() noexcept { defaultValue = value.load(); }

    // The current index as a float; open to a caller that changes the index without notifying anyone.
    std::atomic<float> value{0.0f};

private:
    juce::StringArray choices;
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    std::function<juce::String(int, int)> indexToText;
    std::function<int(const juce::String&)> textToIndex;
    ParameterChangedCallback parameterChangedCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneParameterChoice)
};
} // namespace orvane
