/*
 * Implements the buffer helpers: the mix, add, sum and copy routines loop over channel 0, or over
 * channels 0 and 1, through write pointers. copyWindowWithFades cuts a window from a buffer and
 * shapes its two ends. A shape of 0.5 gives a linear ramp on every channel. Any other shape builds
 * a RisingCurve or a FallingCurve, which are first-order recurrences that land exactly on 1 or 0
 * after a set number of steps. applyCurve walks the curve across the fade, backwards when it must
 * be mirrored in time.
 */
#include "dsp/StereoBufferHelpers.h"

#include <cmath>

namespace orvane
{
namespace
{
// ln(10^6): at shape 0 or 1 a curved fade spans 120 dB.
constexpr float kCurveRangeNepers = 13.815511f;

// Not bounds-checked: both buffers need numChannels channels and numSamples samples.
void mixChannels(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numChannels,
                 int numSamples, float destinationGain, float sourceGain)
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* d = destination.getWritePointer(c);
        const float* s = source.getWritePointer(c);
        for (int i = 0; i < numSamples; ++i)
            d[i] = d[i] * destinationGain + s[i] * sourceGain;
    }
}

void copyChannels(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numChannels,
                  int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* d = destination.getWritePointer(c);
        const float* s = source.getWritePointer(c);
        if (numSamples > 0)
            juce::FloatVectorOperations::copy(d, s, numSamples);
    }
}

float finiteOr(float value, float fallback)
{
    // NaN and both infinities take the fallback.
    return std::isfinite(value) ? value : fallback;
}

// Rising exponential from 0 that reaches 1 after `steps` steps: g[k+1] = min(1, g[k] q + x).
struct RisingCurve
{
    RisingCurve(float shape, int steps)
    {
        // s runs from 1e-6 at shape 0, through 1 at shape 0.5, to 1e6 at shape 1.
        const float s = std::exp(kCurveRangeNepers * (2.0f * shape - 1.0f));
        const double qd = std::exp(-std::log((1.0 + (double)s) / (double)s) / steps);
        q = (float)qd;
        // The recurrence heads for 1 + s, so starting from 0, g[k] = (1 + s)(1 - q^k). With
        // q^steps = s / (1 + s), g[steps] is exactly 1. At shape 0.25, s is 0.001, so halfway the
        // gain is already about 0.97.
        x = (float)((1.0 - qd) * (1.0 + (double)s));
    }

    float next(float previous) const { return juce::jmin(1.0f, previous * q + x); }

    float q, x;
};

// Falling exponential from 1 that reaches 0 after `steps` steps: g[k+1] = max(0, g[k] p + d).
struct FallingCurve
{
    FallingCurve(float shape, int steps)
    {
        const float g = std::exp(kCurveRangeNepers * (1.0f - 2.0f * shape));
        const double pd = std::exp(-std::log((1.0 + (double)g) / (double)g) / steps);
        p = (float)pd;
        // The recurrence heads for -g, so starting from 1, f[k] = (1 + g) p^k - g. With p^steps =
        // g / (1 + g), f[steps] lands on 0, and the max in next removes any rounding below it.
        d = (float)(-(double)g * (1.0 - pd));
    }

    float next(float previous) const { return juce::jmax(0.0f, previous * p + d); }

    float p, d;
};

// Multiplies samples first..last (inclusive) of the curved channels by a curve that starts at startGain on `from`
// and walks one sample per step towards `to`.
template <typename Curve>
void applyCurve(juce::AudioBuffer<float>& buffer, int curvedChannels, int from, int to, const Curve& curve,
                float startGain)
{
    // from may lie on either side of to. Each channel restarts at startGain: the sample at from
    // takes startGain, and the sample at to takes the gain after |to - from| steps.
    const int direction = to >= from ? 1 : -1;
    for (int c = 0; c < curvedChannels; ++c)
    {
        float* samples = buffer.getWritePointer(c);
        float gain = startGain;
        for (int i = from;; i += direction)
        {
            samples[i] *= gain;
            if (i == to)
                break;
            gain = curve.next(gain);
        }
    }
}
} // namespace

void mixStereoBuffers(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples,
                      float destinationGain, float sourceGain)
{
    mixChannels(destination, source, 2, numSamples, destinationGain, sourceGain);
}

void addStereoBuffer(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples)
{
    for (int c = 0; c < 2; ++c)
    {
        float* d = destination.getWritePointer(c);
        const float* s = source.getWritePointer(c);
        for (int i = 0; i < numSamples; ++i)
            d[i] += s[i];
    }
}

void sumStereoBuffers(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& first,
                      juce::AudioBuffer<float>& second, int numSamples)
{
    for (int c = 0; c < 2; ++c)
    {
        float* d = destination.getWritePointer(c);
        const float* a = first.getWritePointer(c);
        const float* b = second.getWritePointer(c);
        for (int i = 0; i < numSamples; ++i)
            d[i] = a[i] + b[i];
    }
}

void mixFirstChannel(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples,
                     float destinationGain, float sourceGain)
{
    mixChannels(destination, source, 1, numSamples, destinationGain, sourceGain);
}

void copyFirstChannel(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples)
{
    copyChannels(destination, source, 1, numSamples);
}

void copyStereoChannels(juce::AudioBuffer<float>& destination, juce::AudioBuffer<float>& source, int numSamples)
{
    copyChannels(destination, source, 2, numSamples);
}

juce::AudioBuffer<float> copyWindowWithFades(const juce::AudioBuffer<float>& source, float start, float end,
                                             float fadeIn, float fadeInShape, float fadeOut, float fadeOutShape)
{
    const int n = source.getNumSamples();
    const int numChannels = source.getNumChannels();
    if (n <= 0 || numChannels <= 0)
        return {};

    // Non-finite arguments take neutral defaults (the whole source, no fades, a linear shape), and
    // then every argument is clamped to [0, 1].
    start = juce::jlimit(0.0f, 1.0f, finiteOr(start, 0.0f));
    end = juce::jlimit(0.0f, 1.0f, finiteOr(end, 1.0f));
    fadeIn = juce::jlimit(0.0f, 1.0f, finiteOr(fadeIn, 0.0f));
    fadeOut = juce::jlimit(0.0f, 1.0f, finiteOr(fadeOut, 0.0f));
    fadeInShape = juce::jlimit(0.0f, 1.0f, finiteOr(fadeInShape, 0.5f));
    fadeOutShape = juce::jlimit(0.0f, 1.0f, finiteOr(fadeOutShape, 0.5f));

    // Example: n 1000, start 0.25 and end 0.75 give first 250, last 750 and 500 samples. An end at
    // or before the start, such as 0.2 against 0.5, leaves a single sample.
    const int first = juce::jlimit(0, n - 1, (int)(start * (float)n));
    int last = juce::jmin(n, (int)((float)n * end)); // one past the window
    if (last < 0 || last <= first)
        last = juce::jmin(n, first + 1);
    const int length = last - first;

    juce::AudioBuffer<float> result(numChannels, length);
    result.clear();
    // A source flagged as cleared is silent, so the zeroed result already matches it.
    if (!source.hasBeenCleared())
    {
        // Only channels 0 and 1 are copied, and any further channel stays silent.
        result.copyFrom(0, 0, source, 0, first, length);
        if (numChannels > 1)
            result.copyFrom(1, 0, source, 1, first, length);
    }

    // Curved fades reach channels 0 and 1 of a stereo result and only channel 0 otherwise, while
    // linear fades reach every channel.
    const int curvedChannels = numChannels == 2 ? 2 : 1;

    if (fadeIn > 0.0f)
    {
        // With length 500 and fadeIn 0.1, the linear ramp scales samples 0 to 49 by i / 50, and a
        // curve spans samples 0 to 50 with 0 and 1 at its ends.
        const int fadeSamples = juce::jmin((int)((float)length * fadeIn), length);
        const int fadeEnd = juce::jmin(length - 1, fadeSamples);
        const int steps = juce::jmax(1, fadeSamples);

        // The comparison is exact, so a shape of 0.5, including one that was non-finite, takes the
        // linear ramp.
        if (fadeInShape == 0.5f)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                float* samples = result.getWritePointer(c);
                for (int i = 0; i < fadeSamples; ++i)
                    samples[i] *= (float)i / (float)fadeSamples;
            }
        }
        else if (fadeInShape < 0.5f)
        {
            applyCurve(result, curvedChannels, 0, fadeEnd, RisingCurve(fadeInShape, steps), 0.0f);
        }
        else
        {
            // Running a falling curve backwards from gain 1 at fadeEnd keeps most of the fade near
            // silence.
            applyCurve(result, curvedChannels, fadeEnd, 0, FallingCurve(fadeInShape, steps), 1.0f);
        }
    }

    if (fadeOut > 0.0f)
    {
        // Example: length 500 and fadeOut 0.2 give fadeStart 400 and 100 fade samples; the linear
        // ramp goes from 1 at sample 400 to 0.01 at sample 499.
        const int fadeStart = juce::jlimit(0, length, (int)((float)length - fadeOut * (float)length));
        const int fadeSamples = length - fadeStart;
        const int steps = juce::jmax(1, fadeSamples);

        if (fadeSamples > 0)
        {
            if (fadeOutShape == 0.5f)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    float* samples = result.getWritePointer(c);
                    for (int i = 0; i < fadeSamples; ++i)
                        samples[fadeStart + i] *= 1.0f - (float)i / (float)fadeSamples;
                }
            }
            else if (fadeOutShape > 0.5f)
            {
                applyCurve(result, curvedChannels, fadeStart, length - 1, FallingCurve(fadeOutShape, steps), 1.0f);
            }
            else
            {
                // Running a rising curve backwards from gain 0 at the last sample keeps most of
                // the fade near full gain.
                applyCurve(result, curvedChannels, length - 1, fadeStart, RisingCurve(fadeOutShape, steps), 0.0f);
            }
        }
    }

    return result;
}
} // namespace orvane
