/*
 * Implements the out-of-line members of the state-variable filter: clamping setters, coefficient
 * computation, sample-rate and ramp setup, reset, and a magnitude estimate. Ramped setters only
 * move targets, and the header's advanceGlide turns those targets into cutoff, q and gain once per
 * sample before calling updateCoefficients. updateCoefficients derives g, r and highPassScale from
 * cutoff, q and sampleRate, so any direct change to these needs a call to it before processing.
 */
#include "dsp/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
namespace
{
constexpr float kMinCutoffHz = 1.0f;
constexpr float kCutoffCeilingHz = 22000.0f;
constexpr float kFloorDb = -100.0f;

float limitCutoff(float cutoffHz, float lowestHz, float highestHz) noexcept
{
    if (!(cutoffHz >= lowestHz)) // NaN falls to the lowest cutoff rather than poisoning the state
        return lowestHz;
    return std::min(cutoffHz, highestHz);
}

// NaN and negative values give 0, and values above 1 give 1.
float limitUnit(float value) noexcept
{
    if (!(value >= 0.0f))
        return 0.0f;
    return std::min(value, 1.0f);
}
} // namespace

void StateVariableFilter::setCutoff(float cutoffHz) noexcept
{
    // Clamped to [1 Hz, maxCutoff], using the maxCutoff of the sample rate set at the time of the
    // call.
    cutoffRamp.setTarget(limitCutoff(cutoffHz, kMinCutoffHz, maxCutoff));
    noteTargetChange(cutoffRamp);
}

void StateVariableFilter::setResonance(float newResonance) noexcept
{
    resonanceRamp.setTarget(limitUnit(newResonance));
    noteTargetChange(resonanceRamp);
}

void StateVariableFilter::setGain(float newGain) noexcept
{
    // Gain is not clamped; through gainCoefficient it reaches only the bell response.
    gainRamp.setTarget(newGain);
    noteTargetChange(gainRamp);
}

void StateVariableFilter::setCutoffImmediately(float cutoffHz, bool recompute) noexcept
{
    const float limited = limitCutoff(cutoffHz, kMinCutoffHz, maxCutoff);
    // Setting the current value and the target together keeps a later glide step from pulling
    // cutoff back; recompute false lets a caller batch changes into one updateCoefficients.
    cutoffRamp.setCurrentAndTarget(limited);
    cutoff = limited;

    if (recompute)
        updateCoefficients();
}

void StateVariableFilter::setResonanceImmediately(float newResonance, bool recompute) noexcept
{
    const float limited = limitUnit(newResonance);
    resonanceRamp.setCurrentAndTarget(limited);
    resonance = limited;
    // With r = 1 / (2q), resonance maps to r = 1 - resonance: resonance 0 gives q 0.5 and r 1, and
    // 0.5 gives q 1 and r 0.5.
    q = qFromResonance(limited); // resonance 1 gives an infinite q, i.e. no damping

    if (recompute)
        updateCoefficients();
}

void StateVariableFilter::setQ(float newQ) noexcept
{
    // Neither the resonance ramp nor the resonance field changes, so the next glide step, taken
    // while a ramp is active or an update is pending, replaces this q.
    q = newQ;
    updateCoefficients();
}

void StateVariableFilter::setCutoffFromNote(float midiNote) noexcept
{
    // Note 69 is 440 Hz and note 81 gives 880 Hz; the result is neither clamped nor given to the
    // ramp.
    cutoff = static_cast<float>(440.0 * std::pow(2.0, (static_cast<double>(midiNote) - 69.0) / 12.0));
    updateCoefficients();
}

void StateVariableFilter::setParameters(int newType, float cutoffHz, float newResonance, float newGain) noexcept
{
    type = newType;
    cutoff = cutoffHz;
    q = qFromResonance(newResonance);
    gain = newGain;
    updateCoefficients();
}

void StateVariableFilter::updateCoefficients() noexcept
{
    // Prewarped integrator gain of the bilinear transform; the angle is formed in double precision.
    g = static_cast<float>(std::tan(juce::MathConstants<double>::pi * static_cast<double>(cutoff) / sampleRate));
    // At 11025 Hz and 44100 Hz, g = tan(pi / 4) = 1; with q 1, r is 0.5 and highPassScale is 1 /
    // (1 + 1 + 1) = 1/3.
    r = 1.0f / (2.0f * q);
    gainCoefficient = gain;
    highPassScale = 1.0f / (1.0f + 2.0f * r * g + g * g);
}

void StateVariableFilter::setUnsetCoefficients() noexcept
{
    // g 1 and r 1 give 1 / (1 + 2 + 1) = 0.25, and a gain coefficient of 0 makes the bell return
    // its input.
    g = 1.0f;
    r = 1.0f;
    gainCoefficient = 0.0f;
    highPassScale = 0.25f;
}

void StateVariableFilter::setSampleRate(double newSampleRate) noexcept
{
    if (newSampleRate == sampleRate)
        return;

    sampleRate = newSampleRate;
    // At 44100 Hz, (44100 - 2) / 2 = 22049, so the 22 kHz ceiling wins; at 32000 Hz the limit is
    // 15999 Hz.
    maxCutoff = std::min(kCutoffCeilingHz, static_cast<float>((newSampleRate - 2.0) * 0.5));

    cutoffRamp.reset(sampleRate, rampSeconds);
    resonanceRamp.reset(sampleRate, rampSeconds);
    gainRamp.reset(sampleRate, rampSeconds);

    // The cutoff jumps to its clamped target instead of gliding across the rate change; the
    // pending flag is dropped because the coefficients are computed just below.
    const float limited = limitCutoff(cutoffRamp.getTarget(), 0.0f, maxCutoff);
    cutoffRamp.setCurrentAndTarget(limited);
    cutoff = limited;
    q = qFromResonance(resonanceRamp.getTarget());
    gain = gainRamp.getTarget();
    coefficientsPending = false;
    updateCoefficients();
}

void StateVariableFilter::setRampTime(float seconds) noexcept
{
    rampSeconds = seconds;
    cutoffRamp.reset(sampleRate, rampSeconds);
    resonanceRamp.reset(sampleRate, rampSeconds);
    gainRamp.reset(sampleRate, rampSeconds);
}

void StateVariableFilter::reset(bool recompute) noexcept
{
    for (int channel = 0; channel < kNumChannels; ++channel)
        s1[channel] = s2[channel] = 0.0f;

    setUnsetCoefficients();

    cutoffRamp.reset(sampleRate, rampSeconds);
    resonanceRamp.reset(sampleRate, rampSeconds);
    gainRamp.reset(sampleRate, rampSeconds);

    cutoff = limitCutoff(cutoffRamp.getTarget(), 0.0f, maxCutoff);
    q = qFromResonance(resonanceRamp.getTarget());
    gain = gainRamp.getTarget();

    // Without recompute, g, r and highPassScale keep the placeholder values until
    // updateCoefficients runs.
    if (recompute)
    {
        coefficientsPending = false;
        updateCoefficients();
    }
}

float StateVariableFilter::getMagnitudeDb(float frequencyHz) const noexcept
{
    const float period = static_cast<float>(1.0 / sampleRate);
    const float twoOverPeriod = 2.0f / period;
    const double pi = juce::MathConstants<double>::pi;
    const float wc = twoOverPeriod * static_cast<float>(std::tan(pi * cutoffRamp.getTarget() * period));
    const float w = twoOverPeriod * static_cast<float>(std::tan(pi * frequencyHz * period));

    float m;
    // At the cutoff target w equals wc, so m is 0.5 and the result is about -6.02 dB; a low-pass
    // at 0 Hz gives m = 1, which is 0 dB.
    if (type == lowPass)
        m = wc / (w + wc);
    else if (type == highPass)
        m = w / (wc + w);
    else
        return kFloorDb;

    if (!(m > 0.0f))
        return kFloorDb;

    return std::max(20.0f * std::log10(m), kFloorDb);
}
} // namespace orvane
