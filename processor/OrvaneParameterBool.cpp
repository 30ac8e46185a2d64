#include "processor/OrvaneParameterBool.h"

namespace orvane
{
namespace
{
constexpr double kRampSeconds = 0.01;
constexpr int kNameLengthForCallback = 50;

// Words that read as on or off whatever the display texts are, followed by the display text itself.
juce::StringArray makeWordList(std::initializer_list<const char*> words, const juce::String& displayText)
{
    juce::StringArray list;

    for (auto* word : words)
        list.add(juce::translate(word));

    // Compared against lower-cased input, so the display text must be lower-cased too: otherwise a text the
    // parameter shows itself ("II") would not read back.
    list.add(displayText.toLowerCase());
    return list;
}
} // namespace

OrvaneParameterBool::OrvaneParameterBool(const juce::ParameterID& id, const juce::String& displayName, bool defaultOn,
                                         ParameterChangedCallback callback, const juce::StringArray& texts)
    : juce::RangedAudioParameter({id.getParamID().removeCharacters(" "), id.getVersionHint()}, displayName)
{
    const auto initial = defaultOn ? 1.0f : 0.0f;
    value.store(initial);
    defaultValue = initial;
    // The ramp starts where the parameter is: a switch that is off must not play while no one has set it yet.
    valueRamp.setCurrentAndTarget(initial);
    pendingTarget.store(initial);

    boolToText = [texts](bool on, int)
    {
        const int index = on ? 1 : 0;
        return index < texts.size() ? texts[index] : juce::String();
    };

    const auto onWords = makeWordList({"on", "yes", "true", "enable", "enabled"}, texts[1]);
    const auto offWords = makeWordList({"off", "no", "false", "disable", "disabled"}, texts[0]);

    textToBool = [onWords, offWords](const juce::String& text)
    {
        const auto lowered = text.toLowerCase();

        if (onWords.contains(lowered))
            return true;

        if (offWords.contains(lowered))
            return false;

        return text.getIntValue() != 0;
    };

    parameterChangedCallback = std::move(callback);
}

OrvaneParameterBool::OrvaneParameterBool(const juce::ParameterID& id, bool defaultOn, ParameterChangedCallback callback,
                                         const juce::StringArray& texts)
    : OrvaneParameterBool(id, id.getParamID(), defaultOn, std::move(callback), texts)
{
}

void OrvaneParameterBool::setValue(float newValue)
{
    value.store(newValue);
    pendingTarget.store(newValue, std::memory_order_relaxed);
    rampTargetChanged.store(true, std::memory_order_release);

    if (parameterChangedCallback)
        parameterChangedCallback(getName(kNameLengthForCallback), newValue);
}

juce::String OrvaneParameterBool::getText(float normalisedValue, int maximumStringLength) const
{
    return boolToText(normalisedValue >= 0.5f, maximumStringLength);
}

float OrvaneParameterBool::getValueForText(const juce::String& text) const
{
    return textToBool(text) ? 1.0f : 0.0f;
}

void OrvaneParameterBool::applyPendingRampTarget() noexcept
{
    if (rampTargetChanged.exchange(false, std::memory_order_acquire))
        valueRamp.setTarget(pendingTarget.load(std::memory_order_relaxed));
}

void OrvaneParameterBool::prepareRamps(double sampleRate) noexcept
{
    applyPendingRampTarget();
    valueRamp.reset(sampleRate, kRampSeconds);
}

LinearRamp& OrvaneParameterBool::getValueRamp() noexcept
{
    applyPendingRampTarget();
    return valueRamp;
}
} // namespace orvane
