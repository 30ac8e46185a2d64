/*
 * A continuous parameter that stores its plain value, clamped and snapped to its range, and feeds
 * two per-sample ramps: one on the plain value and one on the normalised value. setValue may run
 * on any thread. It only stores pending ramp targets and raises a flag. prepareRamps, getValueRamp
 * and getNormalisedRamp each first take any pending targets, so the ramps change only where they
 * are read. When the caller gives no text conversions, they are built from the range's interval.
 */
#include "processor/OrvaneParameterFloat.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr double kRampSeconds = 0.01;
constexpr int kNameLengthForCallback = 50;
constexpr int kMostDecimals = 7;

juce::ParameterID withoutSpaces(const juce::ParameterID& id)
{
    return {id.getParamID().removeCharacters(" "), id.getVersionHint()};
}

// 7 decimals for a continuous range, none for a whole-number interval, otherwise one fewer per trailing zero digit of
// the interval at 7 decimals.
int decimalsForInterval(float interval)
{
    // An interval of 0 marks a continuous range.
    if (interval == 0.0f)
        return kMostDecimals;

    if (interval == std::floor(interval))
        return 0;

    // For an interval of 0.25 this gives 2500000; five trailing zeros are stripped, leaving 2
    // decimals. An interval of 0.1 gives 1000000, which leaves 1 decimal.
    auto digits = static_cast<long long>(std::llround(static_cast<double>(interval) * 1.0e7));
    int decimals = kMostDecimals;

    // The zero check keeps 7 decimals for an interval so small that it rounds to 0 here.
    while (digits != 0 && digits % 10 == 0 && decimals > 0)
    {
        digits /= 10;
        --decimals;
    }

    return decimals;
}
} // namespace

OrvaneParameterFloat::OrvaneParameterFloat(const juce::ParameterID& id, float defaultNormalised,
                                           juce::NormalisableRange<float> rangeToUse, ValueToTextFunction toText,
                                           TextToValueFunction toValue, ParameterChangedCallback callback, bool isMeta)
    : juce::RangedAudioParameter(withoutSpaces(id), id.getParamID(),
                                 juce::AudioProcessorParameterWithIDAttributes().withMeta(isMeta))
    , range(std::move(rangeToUse))
    , valueToText(std::move(toText))
    , textToValue(std::move(toValue))
    , parameterChangedCallback(std::move(callback))
{
    // The default is clamped to 0..1 and snapped, then kept as a plain value.
    const auto initial = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, defaultNormalised)));
    value.store(initial);
    defaultValue = initial;
    // The ramps start at the parameter's own value rather than gliding to it from the ramp's construction value.
    valueRamp.setCurrentAndTarget(initial);
    pendingValueTarget.store(initial);
    // The normalised ramp starts at the clamped default, which is not snapped.
    normalisedRamp.setCurrentAndTarget(juce::jlimit(0.0f, 1.0f, defaultNormalised));
    pendingNormalisedTarget.store(normalisedRamp.getTarget());

    if (!valueToText)
    {
        const auto decimals = decimalsForInterval(range.interval);
        valueToText = [decimals](float x, float, int maximumLength)
        {
            // Text truncation happens only for a positive maximumLength.
            const juce::String text(x, decimals);
            return maximumLength > 0 ? text.substring(0, maximumLength) : text;
        };
    }

    if (!textToValue)
        textToValue = [](const juce::String& text) { return text.getFloatValue(); };

    // The callback runs here with the initial value and again inside setValue just below.
    if (parameterChangedCallback)
        parameterChangedCallback(getName(kNameLengthForCallback), getValue());

    // For a default within 0..1 this hand-over carries the same targets the ramps already have, so
    // the ramps do not move.
    setValue(defaultNormalised);
}

OrvaneParameterFloat::OrvaneParameterFloat(const juce::ParameterID& id, juce::NormalisableRange<float> rangeToUse,
                                           ValueToTextFunction toText, TextToValueFunction toValue,
                                           ParameterChangedCallback callback)
    : OrvaneParameterFloat(id, 0.5f, std::move(rangeToUse), std::move(toText), std::move(toValue), std::move(callback),
                           false)
{
}

OrvaneParameterFloat::OrvaneParameterFloat(const juce::ParameterID& id, ParameterChangedCallback callback,
                                           int parameterType, bool isMeta, float defaultNormalised, float rangeStart,
                                           float rangeEnd)
    : OrvaneParameterFloat(id, defaultNormalised, makeRangeForType(parameterType, rangeStart, rangeEnd),
                           makeValueToTextForType(parameterType), makeTextToValueForType(parameterType),
                           std::move(callback), isMeta)
{
}

float OrvaneParameterFloat::getValue() const
{
    return range.convertTo0to1(range.snapToLegalValue(value.load()));
}

void OrvaneParameterFloat::setValue(float newValue)
{
    // The normalised ramp follows the value as given, unlimited.
    pendingNormalisedTarget.store(newValue, std::memory_order_relaxed);

    // For a linear range 0..10 with interval 1, a newValue of 0.57 gives 5.7, which snaps to 6.
    // The normalised ramp then targets 0.57 and the value ramp targets 6.
    const auto plain = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, newValue)));
    value.store(plain);

    pendingValueTarget.store(plain, std::memory_order_relaxed);
    // The release store pairs with the acquire exchange in applyPendingRampTargets, so both
    // relaxed targets are visible once the flag is seen. If several calls come before one apply,
    // only the last targets are used.
    rampTargetsChanged.store(true, std::memory_order_release);

    if (parameterChangedCallback)
        parameterChangedCallback(getName(kNameLengthForCallback), getValue());
}

float OrvaneParameterFloat::getDefaultValue() const
{
    return range.convertTo0to1(range.snapToLegalValue(defaultValue));
}

int OrvaneParameterFloat::getNumSteps() const
{
    // The step count is the host default, not derived from the interval.
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String OrvaneParameterFloat::getText(float normalisedValue, int maximumStringLength) const
{
    const auto plain = range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalisedValue)));
    // The formatter gets both the snapped plain value and the normalised value as given.
    return valueToText(plain, normalisedValue, maximumStringLength);
}

float OrvaneParameterFloat::getValueForText(const juce::String& text) const
{
    return range.convertTo0to1(range.snapToLegalValue(textToValue(text)));
}

void OrvaneParameterFloat::applyPendingRampTargets() noexcept
{
    // Exchanging the flag clears it, so each change is applied once, and both ramps are retargeted
    // together.
    if (rampTargetsChanged.exchange(false, std::memory_order_acquire))
    {
        normalisedRamp.setTarget(pendingNormalisedTarget.load(std::memory_order_relaxed));
        valueRamp.setTarget(pendingValueTarget.load(std::memory_order_relaxed));
    }
}

void OrvaneParameterFloat::prepareRamps(double sampleRate) noexcept
{
    // Pending targets are taken before the reset, so the reset works on the latest values.
    applyPendingRampTargets();
    valueRamp.reset(sampleRate, kRampSeconds);
    normalisedRamp.reset(sampleRate, kRampSeconds);
}

LinearRamp& OrvaneParameterFloat::getValueRamp() noexcept
{
    // Whichever ramp getter runs first applies the targets for both ramps.
    applyPendingRampTargets();
    return valueRamp;
}

LinearRamp& OrvaneParameterFloat::getNormalisedRamp() noexcept
{
    applyPendingRampTargets();
    return normalisedRamp;
}
} // namespace orvane
