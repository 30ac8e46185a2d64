/*
 * Produces the oscillator's output one call at a time. nextRawValue rebuilds the phase increment
 * from the rate ramp while it glides, shapes the phase into the selected waveform and advances the
 * phase. getNextSample then scales that value by the depth smoother. A depth from setDepth waits
 * in the atomic pendingDepth until applyPendingDepth takes it at the next getNextSample, prepare
 * or restart. The random-shape smoother's cutoff follows the rate and is kept below the Nyquist
 * frequency whenever the rate or the sample rate changes.
 */
#include "dsp/Lfo.h"

#include <cmath>
#include <limits>

namespace orvane
{
namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
// At the reference rate this is 2205 calls, until setRateRampTime replaces it.
constexpr double kRateRampSeconds = 0.05;
constexpr double kRateRampReferenceRate = 44100.0; // the rate glide is counted in calls at this reference
constexpr double kDepthRampSeconds = 0.05;
constexpr double kShapeSmootherDefaultHz = 2.0;
constexpr double kShapeSmootherMinHz = 0.0001;
constexpr double kShapeSmootherMaxFraction = 0.4999; // of the sample rate
constexpr int kShapeSmootherBlockSamples = 512;
constexpr int kNumRandomShapes = 8;
constexpr double kRandomJumpSpan = 0.99; // of a cycle

// NaN marks an empty handover slot; setDepth refuses NaN, so the marker cannot be mistaken for a
// real depth.
const float kNothingPending = std::numeric_limits<float>::quiet_NaN();

// Within the smallest normal float, or within float epsilon of the larger magnitude.
bool approximatelyEqual(float a, float b) noexcept
{
    const float difference = std::abs(a - b);
    return difference < std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}
} // namespace

Lfo::Lfo()
    : pendingDepth(kNothingPending)
{
    shapeSmoother.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    shapeSmoother.setCutoffFrequency(kShapeSmootherDefaultHz);
    // The ramp is counted at the reference rate, not at the rate prepare later receives, so the
    // default glide is 2205 calls at any sample rate.
    rateRamp.reset(kRateRampReferenceRate, kRateRampSeconds);
    rateRamp.setCurrentAndTarget(static_cast<float>(frequency));
}

void Lfo::prepare(double newSampleRate)
{
    // Taking the pending depth before depth.reset applies it at once rather than gliding, since
    // resetting a SmoothedValue jumps it to its target.
    applyPendingDepth();

    sampleRate = newSampleRate;
    shapeSmoother.prepare({newSampleRate, static_cast<juce::uint32>(kShapeSmootherBlockSamples), 1});
    // The smoother's cutoff may lie above the new Nyquist frequency; bring it back inside.
    applyShapeSmootherCutoff();

    // getNext advances a running glide by one step. At 48000 Hz and 1 Hz the increment is
    // 2π/48000, about 0.000131 rad.
    phaseIncrement = kTwoPi * static_cast<double>(rateRamp.getNext()) / sampleRate;
    depth.reset(sampleRate, kDepthRampSeconds);
    phase = 0.0;
}

void Lfo::setFrequency(double frequencyHz) noexcept
{
    // Exact comparison: repeating the current rate leaves a running glide untouched.
    if (frequencyHz == frequency)
        return;

    frequency = frequencyHz;
    rateRamp.setTarget(static_cast<float>(frequencyHz));
    applyShapeSmootherCutoff();
}

void Lfo::applyShapeSmootherCutoff() noexcept
{
    // Slower oscillators get a slower smoother for the random shape: cutoff 2 / rate.
    const double highest = kShapeSmootherMaxFraction * sampleRate;
    // A 4 Hz rate gives 0.5 Hz and 0.001 Hz gives 2000 Hz. A zero rate gives infinity, capped at
    // 0.4999 of the sample rate (22045.59 Hz at 44100 Hz). Negative rates fall to the minimum.
    double cutoffHz = kShapeSmootherDefaultHz / frequency;

    if (!(cutoffHz >= kShapeSmootherMinHz)) // also catches NaN
        cutoffHz = kShapeSmootherMinHz;
    if (cutoffHz > highest)
        cutoffHz = highest;

    shapeSmoother.setCutoffFrequency(cutoffHz);
}

void Lfo::setDepth(float newDepth) noexcept
{
    // A later call made before the oscillator reads overwrites an earlier one.
    if (!std::isnan(newDepth))
        pendingDepth.value.store(newDepth, std::memory_order_release);
}

void Lfo::applyPendingDepth() noexcept
{
    if (std::isnan(pendingDepth.value.load(std::memory_order_relaxed)))
        return;

    // The exchange takes the value and empties the slot in one step, so a store racing in is
    // either taken now or left for the next call.
    const float value = pendingDepth.value.exchange(kNothingPending, std::memory_order_acquire);

    // A depth within float tolerance of the current target is dropped, so repeating a depth does
    // not restart the glide.
    if (std::isnan(value) || approximatelyEqual(value, depth.getTargetValue()))
        return;

    depth.setTargetValue(value);
}

void Lfo::setRateRampTime(double seconds) noexcept
{
    // Unlike the constructor, this counts the glide at the prepared sample rate; it also ends any
    // running glide at its target.
    rateRamp.reset(sampleRate, seconds);
}

float Lfo::getNextSample() noexcept
{
    applyPendingDepth();
    const float y = nextRawValue();
    return y * depth.getNextValue();
}

float Lfo::getNextRawSample() noexcept
{
    // Neither takes a pending depth nor advances the depth smoother.
    return nextRawValue();
}

double Lfo::curve(int curveWaveform, double p) noexcept
{
    switch (curveWaveform)
    {
        case sine:
            return std::sin(p);
        case risingSaw:
            // Over p in [0, 2π) the rising saw runs from -1 to 1 and the falling saw from 1 to -1.
            return p / kPi - 1.0;
        case fallingSaw:
            return 1.0 - p / kPi;
        case risingHalfCosine:
            // cos(p/2 + π) rises from -1 at p = 0 to 1 at p = 2π.
            return std::cos(p * 0.5 + kPi);
        case fallingHalfCosine:
            return std::cos(p * 0.5);
        case risingExponential:
            // At p = 0 this is 2·(1 − 1) − 1 = −1, and it approaches 1 as p nears 2π.
            return 2.0 * (1.0 - std::pow(1.0 + p, -p)) - 1.0;
        case fallingExponential:
            return 2.0 * std::pow(1.0 + p, -p) - 1.0;
        default:
            return 0.0;
    }
}

float Lfo::triangleValue(double p) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float pi = juce::MathConstants<float>::pi;
    // The quarter-cycle shift starts the triangle at zero: p = 0 gives q = π/2, t = 0.5 and 2·0.5
    // − 1 = 0, and p = π/2 reaches the peak of 1.
    float q = static_cast<float>(p + kPi * 0.5);
    if (q >= twoPi)
        q -= twoPi;
    const float t = q / pi;
    return q < pi ? 2.0f * t - 1.0f : 3.0f - 2.0f * t;
}

float Lfo::nextRawValue() noexcept
{
    if (rateRamp.isActive())
        phaseIncrement = kTwoPi * static_cast<double>(rateRamp.getNext()) / sampleRate;

    const double p = phase;
    // half is +1 for the first width share of the cycle and −1 after it: width 0.5 gives an even
    // pulse, width 0.25 a quarter-cycle high part.
    const std::int32_t half = p < static_cast<double>(width) * kTwoPi ? 1 : -1;
    float y = 0.0f;

    switch (waveform)
    {
        case triangle:
            y = triangleValue(p);
            break;
        case pulse:
            y = static_cast<float>(half);
            break;
        case sampleAndHold:
            // A new held value in [−1, 1) is drawn whenever half changes. halfMarker starts at −1,
            // so the first call with half = +1 draws at once, and a draw equal to the old value is
            // redrawn once.
            if (half != halfMarker)
            {
                halfMarker = half;
                float v = 2.0f * (random.nextFloat() - 0.5f);
                if (v == heldValue)
                    v = 2.0f * (random.nextFloat() - 0.5f);
                heldValue = v;
            }
            y = heldValue;
            break;
        case randomShape:
        {
            // Each half cycle picks a new curve and jumps to a random place on it; the smoother joins the pieces.
            static constexpr int shapeCurves[kNumRandomShapes] = {
                risingSaw,         fallingSaw,         sine, risingHalfCosine, fallingHalfCosine,
                risingExponential, fallingExponential, sine};

            if (half != halfMarker)
            {
                halfMarker = half;
                shapeIndex = random.nextInt(kNumRandomShapes);
                // The jump moves the phase itself and so also moves where half next changes, which
                // makes the pieces vary in length.
                phase = static_cast<double>(random.nextFloat()) * kRandomJumpSpan * kTwoPi;
            }
            // Reads the jumped phase, not p. Sine sits twice in the table, so it is picked two
            // times in eight.
            y = static_cast<float>(shapeSmoother.processSample(0, curve(shapeCurves[shapeIndex], phase)));
            break;
        }
        default:
            y = static_cast<float>(curve(waveform, p));
            break;
    }

    phase += phaseIncrement;
    while (phase >= kTwoPi)
        phase -= kTwoPi;
    while (phase < 0.0) // only reached with a negative rate
        phase += kTwoPi;

    return y;
}

void Lfo::setPhase(double radians) noexcept
{
    phase = radians;
    // Only one wrap is made, so inputs in [0, 4π) land in [0, 2π); negative inputs become 0 rather
    // than wrapping.
    if (phase >= kTwoPi)
        phase -= kTwoPi;
    if (phase < 0.0)
        phase = 0.0;
}

void Lfo::restart(double radians) noexcept
{
    applyPendingDepth();
    // The reset makes the depth jump to any newly taken target instead of gliding.
    depth.reset(sampleRate, kDepthRampSeconds);
    setPhase(radians);
}

void Lfo::syncPhase(double seconds, double offsetRadians) noexcept
{
    // Uses the current increment, which is mid-glide while the rate ramps. At 48000 Hz and 2 Hz,
    // 1.5 s is 72000 samples, exactly three cycles, so the phase becomes offsetRadians wrapped
    // into one cycle.
    const double samples = std::round(seconds * sampleRate);
    double sum = samples * phaseIncrement + offsetRadians;

    if (sum < 0.0)
        sum += std::ceil(-sum / kTwoPi) * kTwoPi;

    phase = std::fmod(sum, kTwoPi);
    // Guards against rounding at the ends of the range.
    if (phase >= kTwoPi)
        phase -= kTwoPi;
    if (phase < 0.0)
        phase = 0.0;
}
} // namespace orvane
