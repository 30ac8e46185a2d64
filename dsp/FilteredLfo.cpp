/*
 * Produces one modulation sample per call: a waveform value at the current phase, scaled by a
 * depth ramp and passed through a one-pole lowpass. Frequency changes glide through rateRamp,
 * whose value recomputes the phase increment on each call while it runs; a new glide length waits
 * in pendingRampSeconds until the ramp is idle or the next frequency change. prepare sets the
 * sample rate, the smoother coefficients and the increment and puts the phase at 0, so it comes
 * before the first sample.
 */
#include "dsp/FilteredLfo.h"

#include "dsp/Lfo.h"

#include <cmath>
#include <limits>

namespace orvane
{
namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
constexpr double kRateRampSeconds = 0.05;
constexpr double kRateRampReferenceRate = 44100.0;
constexpr double kDepthRampSeconds = 0.05;
constexpr double kShapeSmootherDefaultHz = 2.0;
constexpr double kShapeSmootherMinHz = 0.01;
constexpr double kShapeSmootherMaxFraction = 0.4999; // of the sample rate
constexpr int kShapeSmootherBlockSamples = 512;
constexpr double kSlowOutputCutoffHz = 100.0;
constexpr double kFastOutputCutoffHz = 20000.0;

double limitPhase(double radians) noexcept
{
    return juce::jlimit(0.0, kTwoPi, radians);
}
} // namespace

FilteredLfo::FilteredLfo()
{
    shapeSmoother.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    shapeSmoother.setCutoffFrequency(kShapeSmootherDefaultHz);
    // The ramp is timed at the fixed reference rate, and later resets reuse
    // rateRamp.getSampleRate(), so prepare leaves its timing unchanged. Starting at the current
    // frequency means no glide at start-up.
    rateRamp.reset(kRateRampReferenceRate, kRateRampSeconds);
    rateRamp.setCurrentAndTarget(static_cast<float>(frequency));
}

void FilteredLfo::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    shapeSmoother.prepare({newSampleRate, static_cast<juce::uint32>(kShapeSmootherBlockSamples), 1});
    applyShapeSmootherCutoff();

    // One-pole lowpass with b1 = exp(-2π fc / fs) and a0 = 1 - b1: at 48 kHz and 100 Hz, b1 ≈
    // 0.98700 and a0 ≈ 0.01300.
    normalisedCutoff = (slowSmoothing ? kSlowOutputCutoffHz : kFastOutputCutoffHz) / sampleRate;
    b1 = std::exp(-kTwoPi * normalisedCutoff);
    a0 = 1.0 - b1;

    phaseIncrement = kTwoPi * frequency / sampleRate;
    depth.reset(sampleRate, kDepthRampSeconds);
    phase = 0.0;
}

void FilteredLfo::setFrequency(double frequencyHz) noexcept
{
    if (frequencyHz == frequency)
        return;

    frequency = frequencyHz;

    if (pendingRampSeconds >= 0.0)
    {
        // Take the new glide length from where the running glide stands.
        rateRamp.setCurrentAndTarget(rateRamp.getCurrent());
        rateRamp.reset(rateRamp.getSampleRate(), pendingRampSeconds);
        pendingRampSeconds = -1.0;
    }

    rateRamp.setTarget(static_cast<float>(frequencyHz));
    applyShapeSmootherCutoff();
}

void FilteredLfo::applyShapeSmootherCutoff() noexcept
{
    const double highest = kShapeSmootherMaxFraction * sampleRate;
    // The cutoff falls as the rate rises: 0.5 Hz gives 4 Hz, while 400 Hz gives 0.005, which is
    // raised to 0.01.
    double cutoffHz = kShapeSmootherDefaultHz / frequency;

    // Written as !(>=) so that a NaN or negative result also takes the minimum; a zero frequency
    // gives infinity, which the next test caps.
    if (!(cutoffHz >= kShapeSmootherMinHz))
        cutoffHz = kShapeSmootherMinHz;
    if (cutoffHz > highest)
        cutoffHz = highest;

    shapeSmoother.setCutoffFrequency(cutoffHz);
}

void FilteredLfo::setDepth(float newDepth) noexcept
{
    const float difference = std::abs(newDepth - depth.getTargetValue());
    // Targets within one float epsilon of each other, relative to the larger, count as equal, so a
    // near-identical value does not restart the depth ramp.
    const bool same = difference < std::numeric_limits<float>::min() ||
                      difference <= std::numeric_limits<float>::epsilon() *
                                        std::max(std::abs(newDepth), std::abs(depth.getTargetValue()));
    if (!same)
        depth.setTargetValue(newDepth);
}

void FilteredLfo::setRateRampTime(double seconds) noexcept
{
    pendingRampSeconds = seconds;
    applyPendingRampLength();
}

void FilteredLfo::applyPendingRampLength() noexcept
{
    // An idle ramp sits at its target, so resetting it changes nothing but the length.
    if (pendingRampSeconds < 0.0 || rateRamp.isActive())
        return;

    // A glide that is still running keeps the length pending; nextRawValue retries here after each
    // ramp step, and setFrequency applies it when it starts the next glide.
    rateRamp.reset(rateRamp.getSampleRate(), pendingRampSeconds);
    pendingRampSeconds = -1.0;
}

float FilteredLfo::getNextSample() noexcept
{
    const float y = nextRawValue();
    const double r = static_cast<double>(y * depth.getNextValue());
    smootherState = r * a0 + smootherState * b1;
    return static_cast<float>(smootherState);
}

float FilteredLfo::nextRawValue() noexcept
{
    if (rateRamp.isActive())
    {
        phaseIncrement = kTwoPi * static_cast<double>(rateRamp.getNext()) / sampleRate;
        applyPendingRampLength();
    }

    const double p = phase;
    // half is +1 for the first width fraction of the cycle and -1 after it: width 0.5 flips at p =
    // π.
    const std::int32_t half = p < static_cast<double>(width) * kTwoPi ? 1 : -1;
    float y;

    switch (waveform)
    {
        case Lfo::triangle:
            y = Lfo::triangleValue(p);
            break;
        case Lfo::pulse:
            y = static_cast<float>(half);
            break;
        case Lfo::sampleAndHold:
            // A new random value in [-1, 1) is drawn at each flip, twice per cycle; halfMarker
            // starts at -1, so a draw happens at once only if the first half is +1.
            if (half != halfMarker)
            {
                halfMarker = half;
                heldValue = 2.0f * (random.nextFloat() - 0.5f);
            }
            y = heldValue;
            break;
        case Lfo::randomShape:
        {
            // A sine with a fresh random phase offset on every call, smoothed into a wandering sine.
            const double jitter = static_cast<double>(random.nextFloat());
            y = static_cast<float>(shapeSmoother.processSample(0, std::sin(p + jitter)));
            break;
        }
        default:
            y = static_cast<float>(Lfo::curve(waveform, p));
            break;
    }

    phase += phaseIncrement;
    while (phase >= kTwoPi)
        phase -= kTwoPi;
    while (phase < 0.0)
        phase += kTwoPi;

    return y;
}

void FilteredLfo::setPhase(double radians) noexcept
{
    phase = limitPhase(radians);
}

void FilteredLfo::restart(double radians) noexcept
{
    depth.reset(sampleRate, kDepthRampSeconds);
    setPhase(radians);
}

void FilteredLfo::syncPhase(double seconds, double offsetRadians) noexcept
{
    // Elapsed samples times the current increment: 1.25 s at 48 kHz and 2 Hz gives 5π, which fmod
    // brings to π when there is no offset.
    double sum = seconds * sampleRate * phaseIncrement + offsetRadians;

    if (sum < 0.0)
        sum += std::ceil(-sum / kTwoPi) * kTwoPi;

    phase = limitPhase(std::fmod(sum, kTwoPi));
}
} // namespace orvane
