/*
 * A choice parameter that stores the chosen index as a float in an index range from 0 to the last
 * index. The host's normalised 0..1 value maps linearly onto that range and snaps to a whole
 * index, with exact halves rounding to the even index. Reads map the index back the same way. Text
 * maps to an index by exact, case-sensitive lookup in the choice list.
 */
#include "processor/OrvaneParameterChoice.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr int kNameLengthForCallback = 50;

// Nearest whole number, halves to the even neighbour.
float roundHalfToEven(float x)
{
    const auto lower = std::floor(x);
    const auto fraction = x - lower;

    if (fraction < 0.5f)
        return lower;

    if (fraction > 0.5f)
        return lower + 1.0f;

    // Exact halves: 2.5 goes to 2 and 3.5 goes to 4.
    return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

juce::NormalisableRange<float> makeIndexRange(int numChoices)
{
    // The end is kept at least 1, so the division by end never divides by zero, even with a single
    // choice.
    const auto lastIndex = static_cast<float>(juce::jmax(1, numChoices - 1));

    // With four choices the end is 3: a normalised 0.5 gives 1.5, which snaps to 2, and 0.7 gives
    // 2.1, which also snaps to 2.
    juce::NormalisableRange<float> indexRange(
        0.0f, lastIndex, [](float, float end, float v) { return juce::jlimit(0.0f, end, v * end); },
        [](float, float end, float x) { return juce::jlimit(0.0f, 1.0f, x / end); },
        [](float start, float end, float x) { return roundHalfToEven(juce::jlimit(start, end, x)); });
    indexRange.interval = 1.0f;
    return indexRange;
}
} // namespace

OrvaneParameterChoice::OrvaneParameterChoice(const juce::ParameterID& id, float defaultNormalised,
                                             ParameterChangedCallback callback, const juce::StringArray& choiceTexts,
                                             bool isAutomatable)
    : juce::RangedAudioParameter({id.getParamID().removeCharacters(" "), id.getVersionHint()}, id.getParamID(),
                                 juce::AudioProcessorParameterWithIDAttributes().withAutomatable(isAutomatable))
    , choices(choiceTexts)
    , range(makeIndexRange(choiceTexts.size()))
{
    jassert(choices.size() >= 2);

    const auto initial = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, defaultNormalised)));
    value.store(initial);
    defaultValue = initial;

    // An index outside the list yields empty text.
    indexToText = [this](int index, int)
    { return juce::isPositiveAndBelow(index, choices.size()) ? choices[index] : juce::String(); };
    // Unknown text gives -1, which getValueForText clamps to normalised 0, the first choice.
    textToIndex = [this](const juce::String& text) { return choices.indexOf(text, false); };
    parameterChangedCallback = std::move(callback);
}

float OrvaneParameterChoice::getValue() const
{
    // The index is snapped again on read, because a caller may have stored a raw value straight
    // into `value`.
    return range.convertTo0to1(range.snapToLegalValue(value.load()));
}

void OrvaneParameterChoice::setValue(float newValue)
{
    // The callback receives the snapped normalised value, not newValue itself.
    value.store(range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, newValue))));

    if (parameterChangedCallback)
        parameterChangedCallback(getName(kNameLengthForCallback), getValue());
}

float OrvaneParameterChoice::getDefaultValue() const
{
    return range.convertTo0to1(range.snapToLegalValue(defaultValue));
}

juce::String OrvaneParameterChoice::getText(float normalisedValue, int maximumStringLength) const
{
    const auto index = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalisedValue)));
    return indexToText(static_cast<int>(index), maximumStringLength);
}

float OrvaneParameterChoice::getValueForText(const juce::String& text) const
{
    return range.convertTo0to1(static_cast<float>(textToIndex(text)));
}
} // namespace orvane
