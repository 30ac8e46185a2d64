/*
 * Converts the instrument's own parameters between their normalised 0..1 value and display text,
 * in both directions. Each ...Text function maps v through a fixed linear formula, or through
 * EchoEffect's mappings for the echo rate, and formats the result. Each ...Value function reads
 * the leading number with getFloatValue and inverts that mapping, clamping most results to 0..1.
 */
#include "processor/KV41ParameterFormats.h"

#include "engine/SpringReverb.h"

namespace
{
constexpr float kEnsembleRateSlopeAboveCentre = 6.0f; // 1x at the centre to 4x at the top
constexpr float kEnsembleRateSlopeBelowCentre = 1.8f; // 0.1x at the bottom to 1x at the centre
constexpr float kEnsembleRateAtBottom = 0.1f;
constexpr float kEnsembleRateInverseAbove = 0.16666667f; // 1 / 6
constexpr float kEnsembleRateInverseBelow = 0.5555556f;  // 1 / 1.8
constexpr float kKeyTuningSpanCents = 200.0f;
constexpr float kKeyTuningLowestCents = -100.0f;
constexpr float kMasterTuneSpanHz = 40.0f;
constexpr float kMasterTuneLowestHz = 420.0f;
constexpr float kMasterTuneInverseSpan = 0.025f; // 1 / 40 Hz
constexpr float kMillisecondsPerSecond = 1000.0f;
constexpr float kPreDelayMaxMilliseconds = SpringReverb::kLongestPreDelaySeconds * kMillisecondsPerSecond;
constexpr float kEchoMillisecondsBelowSeconds = 1.0f; // shorter free times are shown in ms
constexpr float kEchoUnknownDivisionValue = 0.5f;

// Indexed by EchoEffect's division index. echoRateValue matches these same strings without regard
// to case, so renaming one also changes which text parses.
const char* const kEchoDivisionNames[KV41ParameterFormats::kNumEchoDivisions] = {
    "2 BARS", "1 BAR", "1/2D", "1/1T",  "1/2",   "1/4D", "1/2T",  "1/4",   "1/8D", "1/4T", "1/8",
    "1/16D",  "1/8T",  "1/16", "1/32D", "1/16T", "1/32", "1/64D", "1/32T", "1/64", "1/64T"};

// The integer of x: truncated toward zero.
juce::String whole(float x)
{
    return juce::String(static_cast<int>(x));
}

float limitToUnit(float v)
{
    return juce::jlimit(0.0f, 1.0f, v);
}
} // namespace

float KV41ParameterFormats::ensembleRateMultiplier(float v) noexcept
{
    if (v > 0.5f)
        return (v - 0.5f) * kEnsembleRateSlopeAboveCentre + 1.0f;

    return v * kEnsembleRateSlopeBelowCentre + kEnsembleRateAtBottom;
}

juce::String KV41ParameterFormats::ensembleRateText(float v)
{
    return juce::String(ensembleRateMultiplier(v), 2) + "x";
}

float KV41ParameterFormats::ensembleRateValue(const juce::String& text)
{
    const float r = text.getFloatValue();

    // The branch is chosen by the multiplier, not by v. Exactly 1x takes the lower line: (1 - 0.1)
    // / 1.8 = 0.5, the same centre the upper line starts from. "2.5x" gives 1.5 / 6 + 0.5 = 0.75.
    if (r > 1.0f)
        return limitToUnit((r - 1.0f) * kEnsembleRateInverseAbove + 0.5f);

    return limitToUnit((r - kEnsembleRateAtBottom) * kEnsembleRateInverseBelow);
}

float KV41ParameterFormats::keyTuningCents(float v) noexcept
{
    return kKeyTuningSpanCents * v + kKeyTuningLowestCents;
}

juce::String KV41ParameterFormats::keyTuningText(float v)
{
    const float cents = keyTuningCents(v);
    // Only positive values get a sign added. v = 0.25 shows "-50", v = 0.5 shows "0", and -50.7
    // cents truncates to "-50".
    return (cents > 0.0f ? "+" : "") + whole(cents);
}

float KV41ParameterFormats::keyTuningValue(const juce::String& text)
{
    return limitToUnit((text.getFloatValue() - kKeyTuningLowestCents) / kKeyTuningSpanCents);
}

float KV41ParameterFormats::masterTuneHz(float v) noexcept
{
    return kMasterTuneSpanHz * v + kMasterTuneLowestHz;
}

juce::String KV41ParameterFormats::masterTuneText(float v)
{
    return juce::String(masterTuneHz(v), 1) + "Hz";
}

float KV41ParameterFormats::masterTuneValue(const juce::String& text)
{
    return limitToUnit((text.getFloatValue() - kMasterTuneLowestHz) * kMasterTuneInverseSpan);
}

juce::String KV41ParameterFormats::preDelayText(float v)
{
    return whole(kPreDelayMaxMilliseconds * v) + " ms";
}

float KV41ParameterFormats::preDelayValue(const juce::String& text)
{
    return text.getFloatValue() / kPreDelayMaxMilliseconds;
}

const char* KV41ParameterFormats::echoDivisionName(int index) noexcept
{
    // Any index outside the table yields an empty name instead of reading past the array.
    return index >= 0 && index < kNumEchoDivisions ? kEchoDivisionNames[index] : "";
}

juce::String KV41ParameterFormats::echoRateText(float v, bool synced)
{
    if (synced)
        return echoDivisionName(EchoEffect::divisionIndex(v));

    const float seconds = EchoEffect::freeDelaySeconds(v);

    // A time of 0.2504 s shows as "250ms"; 1.0 s and above show in seconds with one decimal.
    if (seconds < kEchoMillisecondsBelowSeconds)
        return whole(1000.0f * seconds) + "ms";

    return juce::String(seconds, 1) + "sec";
}

float KV41ParameterFormats::echoRateValue(const juce::String& text, bool synced)
{
    if (synced)
    {
        for (int k = 0; k < kNumEchoDivisions; ++k)
            if (text.equalsIgnoreCase(kEchoDivisionNames[k]))
                return EchoEffect::divisionRate(k);

        // Text that matches no division name gives 0.5.
        return kEchoUnknownDivisionValue;
    }

    // The number counts as milliseconds unless the text contains "sec". So "1.5sec" becomes 1500,
    // while "250ms" and a bare "250" both stay 250.
    float milliseconds = text.getFloatValue();

    if (text.containsIgnoreCase("sec"))
        milliseconds *= 1000.0f;

    return EchoEffect::rateOfFreeDelay(milliseconds);
}
