/*
 * Builds fade curves from a shape and a decibel range and multiplies them into the start and end
 * of a buffer. makeCurve turns the shape into a midpoint level, and that level into the ratio q
 * and step k of a recurrence running from 0 at step 0 to 1 at step N. gainAt and applyFades both
 * step that recurrence.
 */
#include "convolution/FadeSettings.h"

#include <cmath>
#include <limits>

namespace orvane
{
namespace
{
constexpr float kMidpointFloorDb = -100.0f;
constexpr float kHalfRangeOffsetDb = 6.0f;

std::int32_t roundHalfEven(float value) noexcept
{
    return static_cast<std::int32_t>(std::nearbyint(value));
}
} // namespace

FadeSettings::Curve FadeSettings::makeCurve(float shape, float rangeDb, std::int32_t lengthSamples) noexcept
{
    // The midpoint of the curve (i = N/2) sits at 1 / (1 + B); B follows from the midpoint level L.
    double b = 0.0;
    Curve curve;

    if (shape <= 0.5f)
    {
        // Shapes 0 to 0.5 move the midpoint from −rangeDb up to −6 dB; with range 80, shape 0
        // gives −80 dB and b = 9999.
        const float level = 2.0f * shape * (rangeDb - kHalfRangeOffsetDb) - rangeDb;
        if (level > kMidpointFloorDb)
            b = 1.0 / static_cast<double>(std::pow(10.0f, level / 20.0f)) - 1.0;
        else
            curve.silent = true;
    }
    else
    {
        // Above 0.5 the level is how far the midpoint lies below full gain, so b falls toward 0.
        // At −100 dB or lower, b = 0, which gives q = 0 and k = 1, so the gain is 1 from the first
        // step.
        const float level = 2.0f * (1.0f - shape) * (rangeDb - kHalfRangeOffsetDb) - rangeDb;
        if (level > kMidpointFloorDb)
            b = 1.0 / static_cast<double>(1.0f - std::pow(10.0f, level / 20.0f)) - 1.0;
        else
            b = 0.0;
    }

    if (curve.silent)
        return curve;

    if (b == 1.0)
    {
        curve.linear = true;
        return curve;
    }

    // q^(N/2) = b places 1/(1 + b) at the midpoint. For b = 3 and N = 4: q ≈ 1.732, k ≈ 0.0915,
    // and g(2) = k(q + 1) = 0.25.
    const double q = std::pow(b, 2.0 / static_cast<double>(lengthSamples));
    const double bigQ = std::pow(q, static_cast<double>(lengthSamples));
    curve.q = q;
    curve.k = (q - 1.0) / (bigQ - 1.0);
    return curve;
}

double FadeSettings::gainAt(const Curve& curve, std::int32_t i, std::int32_t lengthSamples) noexcept
{
    if (curve.silent)
        return 0.0;

    if (curve.linear)
        return static_cast<double>(i) / static_cast<double>(lengthSamples);

    double g = 0.0;
    for (std::int32_t step = 1; step <= i; ++step)
        g = g * curve.q + curve.k;
    return g;
}

void FadeSettings::set(float fadeInValue, float fadeInShapeValue, float fadeOutValue, float fadeOutShapeValue,
                       float rangeDbValue) noexcept
{
    fadeIn = fadeInValue;
    fadeInShape = fadeInShapeValue;
    fadeOut = fadeOutValue;
    fadeOutShape = fadeOutShapeValue;
    rangeDb = rangeDbValue;
}

void FadeSettings::applyFades(juce::AudioBuffer<float>& buffer, std::int32_t numSamples) const
{
    const float in = fadeIn.load();
    const float inShape = fadeInShape.load();
    const float out = fadeOut.load();
    const float outShape = fadeOutShape.load();
    const float range = rangeDb.load();
    const int channels = buffer.getNumChannels();

    if (channels == 0 || numSamples <= 0)
        return;

    auto applyCurve = [&](float shape, std::int32_t length, bool fromEnd)
    {
        const auto curve = makeCurve(shape, range, length);
        double g = 0.0;

        // The outermost sample is zeroed even if the fade rounds to zero samples; samples 1 to
        // length − 1 then take g(1) to g(length − 1). numSamples must not exceed the buffer's
        // length.
        for (int c = 0; c < channels; ++c)
            buffer.getWritePointer(c)[fromEnd ? numSamples - 1 : 0] = 0.0f;

        for (std::int32_t i = 1; i < length; ++i)
        {
            if (curve.silent)
                g = 0.0;
            else if (curve.linear)
                g = static_cast<double>(i) / static_cast<double>(length);
            else
                g = g * curve.q + curve.k;

            const int index = fromEnd ? numSamples - 1 - i : i;
            for (int c = 0; c < channels; ++c)
            {
                auto* data = buffer.getWritePointer(c);
                data[index] = static_cast<float>(data[index] * g);
            }
        }
    };

    if (in > 0.0f)
        applyCurve(inShape, roundHalfEven(static_cast<float>(numSamples) * in), false);

    if (out < 1.0f)
        applyCurve(outShape, roundHalfEven(static_cast<float>(numSamples) * (1.0f - out)), true);
}
} // namespace orvane
