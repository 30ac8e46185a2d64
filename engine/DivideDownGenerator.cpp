/*
 * Keeps 128 key gates, each with an integer level, and spreads every sounding key's level into
 * each section's level slots through four registers, register r landing 12 slots above register r
 * - 1. noteOn, noteOff and setRegisterLevel keep those sums in step by adding register level times
 * key-level deltas; with the pedal down, noteOff only marks keys, and pedal release replays the
 * marks. Section 0 owns the timing: after any rate or pitch change the other two sections copy it.
 * render moves the polyphony gain, renders each section's 16 samples, then scales both string
 * outputs by one shared ramp unless the mode is 2.
 */
#include "engine/DivideDownGenerator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// kNumKeys is a power of two, so masking wraps any key into 0..127, e.g. key 130 becomes 2.
constexpr int kKeyMask = DivideDownGenerator::kNumKeys - 1;
constexpr int kOctaveSlots = 12;
constexpr float kKillCountdownRendersPerHz = 0.00625f; // 0.1 s counted in 16-sample renders
constexpr float kRampStepsPerRender = 0.0625f;         // the strings ramp moves per sample, envelopes per 16
constexpr float kVelocityOffsetAtZeroSensitivity = 10000.0f;
constexpr std::int32_t kMaxVelocity = 127;

constexpr std::int32_t kInitialRegisters[DivideDownGenerator::kNumSections][GeneratorSection::kNumRegisters] = {
    {8192, 8192, 8192, 8192},
    {16384, 8192, 4096, 2048}, // each string octave at half the level of the one below: a stepped sawtooth
    {0, 16384, 8192, 4096},
};
} // namespace

float clampToParameterRange(unsigned int row, float value) noexcept
{
    if (row >= kNumToneGeneratorRows)
        return 0.0f;

    const auto& range = ToneGeneratorParameterTable[row];

    // With a NaN value both comparisons are false, so it falls through and is returned unchanged.
    if (value < range.minimum)
        return range.minimum;

    return range.maximum < value ? range.maximum : value;
}

DivideDownGenerator::DivideDownGenerator()
{
    for (int s = 0; s < kNumSections; ++s)
        for (int r = 0; r < GeneratorSection::kNumRegisters; ++r)
            sections[s].setRegister(r, kInitialRegisters[s][r]);

    // Derives the ramp coefficients, copies timing and prepares the polyphony gain, so a new
    // generator works without a separate call.
    setSampleRate(44100.0f);
}

void DivideDownGenerator::setSampleRate(float newSampleRateHz) noexcept
{
    // Written as a negated positive test so NaN fails as well as infinity, zero and negatives; the
    // previous rate stays.
    if (!(std::isfinite(newSampleRateHz) && newSampleRateHz > 0.0f))
        return;

    sampleRateHz = newSampleRateHz;

    for (auto& section : sections)
        section.setSampleRate(newSampleRateHz);

    updateRampCoefficients();

    for (int s = 1; s < kNumSections; ++s)
        sections[s].copyTimingFrom(sections[0]);

    polyphonyGain.prepare(newSampleRateHz);
    applyHeldGain(polyphonyGain.getCurrent());
}

void DivideDownGenerator::setPitch(float referencePitchHz) noexcept
{
    sections[0].setReferencePitch(referencePitchHz);

    for (int s = 1; s < kNumSections; ++s)
        sections[s].copyTimingFrom(sections[0]);
}

void DivideDownGenerator::addKeyContributions(int key, std::int32_t keyLevelDelta) noexcept
{
    for (auto& section : sections)
    {
        for (int r = 0; r < GeneratorSection::kNumRegisters; ++r)
        {
            // E.g. key 60, register 2 gives slot 84; higher registers only give higher slots, so
            // the first slot at or past the top key ends the loop.
            const int slot = key + kOctaveSlots * r;

            if (slot >= section.getTopKey())
                break;

            section.addToLevel(slot, section.getRegister(r) * keyLevelDelta);
        }
    }
}

void DivideDownGenerator::noteOn(int key, int velocity) noexcept
{
    const int k = key & kKeyMask;
    // A fresh press clears any pending sustain, so lifting the pedal will not release this key.
    sustained[k] = false;

    // A key already sounding is not retriggered and keeps its level.
    if (keyLevel[k] != 0)
        return;

    // Sensitivity 1 gives scale 256 and offset 0, so velocity 64 yields (64 * 64 * 256) >> 8 =
    // 4096; sensitivity 0 gives 10000 for every velocity.
    const std::int32_t v = std::clamp(velocity, 0, kMaxVelocity);
    // A key that is on must have a non-zero level, or it could never be released.
    keyLevel[k] = std::max(1, velocityOffset + ((v * v * velocityScale) >> 8));
    ++heldKeys;

    addKeyContributions(k, keyLevel[k]);
    allReleased = false;

    if (mode == 0)
    {
        // At 44100 Hz: 44100 * 0.00625 = 275.625, truncated to 275 renders, 4400 samples.
        const auto killRenders = static_cast<std::int32_t>(sampleRateHz * kKillCountdownRendersPerHz);

        for (auto& section : sections)
            section.setCountdown(killRenders);
    }
}

void DivideDownGenerator::noteOff(int key) noexcept
{
    const int k = key & kKeyMask;

    // Returns before touching any level; setSustainPedal calls noteOff again for marked keys once
    // pedalDown is false.
    if (pedalDown)
    {
        sustained[k] = true;
        return;
    }

    if (keyLevel[k] == 0)
        return;

    const std::int32_t releasedLevel = keyLevel[k];
    keyLevel[k] = 0;
    --heldKeys;

    // Releasing inside the kill window cuts every release tail that is still running down to its target.
    for (auto& section : sections)
    {
        if (section.getCountdown() > 0)
        {
            section.setCountdown(0);
            section.lowerEnvelopesToTargets();
        }
    }

    // Other keys still sound, so only this key's share is taken back out of the sums.
    if (heldKeys > 0)
    {
        addKeyContributions(k, -releasedLevel);
        return;
    }

    // Last key off: clear the sums outright so no rounding remains keep a slot open.
    for (auto& section : sections)
        section.clearLevels(false);

    allReleased = true;
}

void DivideDownGenerator::setSustainPedal(bool down) noexcept
{
    pedalDown = down;

    if (down)
        return;

    for (int k = 0; k < kNumKeys; ++k)
    {
        if (sustained[k])
        {
            sustained[k] = false;
            noteOff(k);
        }
    }
}

void DivideDownGenerator::allNotesOff(bool clearEnvelopes) noexcept
{
    // Levels are zeroed directly rather than subtracted; clearLevels drops the sums in each
    // section.
    std::fill(std::begin(keyLevel), std::end(keyLevel), 0);
    std::fill(std::begin(sustained), std::end(sustained), false);

    for (auto& section : sections)
        section.clearLevels(clearEnvelopes);

    heldKeys = 0;
    pedalDown = false;
}

void DivideDownGenerator::setRegisterLevel(int registerIndex, int registerLevel, int sectionMask) noexcept
{
    if (registerIndex < 0 || registerIndex >= GeneratorSection::kNumRegisters)
        return;

    // Held to 0..32768.
    const std::int32_t newLevel = std::clamp(registerLevel, 0, kMaxRegisterLevel);

    for (int s = 0; s < kNumSections; ++s)
    {
        auto& section = sections[s];

        // Sections outside the mask, or already at this level (a zero delta), are skipped.
        if ((sectionMask & (1 << s)) == 0 || section.getRegister(registerIndex) == newLevel)
            continue;

        // Rewrites the sums of sounding keys as if they had been pressed under the new level: 8192
        // to 16384 with key level 4096 adds 8192 * 4096 = 33554432 to the slot.
        const std::int32_t delta = newLevel - section.getRegister(registerIndex);
        section.setRegister(registerIndex, newLevel);

        for (int k = 0; k < kNumKeys; ++k)
        {
            const int slot = k + kOctaveSlots * registerIndex;

            if (keyLevel[k] != 0 && slot < section.getTopKey())
                section.addToLevel(slot, delta * keyLevel[k]);
        }
    }
}

void DivideDownGenerator::setVelocitySensitivity(float sensitivity) noexcept
{
    // NaN or infinity counts as 0; 0.5 gives scale 128 and offset 5000.
    const float s = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0f, 1.0f) : 0.0f;
    velocityScale = static_cast<std::int32_t>(256.0f * s);
    velocityOffset = static_cast<std::int32_t>((1.0f - s) * kVelocityOffsetAtZeroSensitivity);
}

void DivideDownGenerator::setMode(int newMode) noexcept
{
    // Values outside 0..2 are ignored and the mode stays.
    if (newMode >= 0 && newMode <= 2)
        mode = newMode;
}

void DivideDownGenerator::setEnvelopeTimes(int mask, float attackSeconds, float releaseSeconds,
                                           float killSeconds) noexcept
{
    for (int s = 0; s < kNumSections; ++s)
        if ((mask & (1 << s)) != 0)
            sections[s].setEnvelopeTimes(attackSeconds, releaseSeconds, killSeconds);

    // The ramp takes only attack and release; killSeconds never reaches it.
    if ((mask & kStringsRampMask) != 0)
    {
        rampAttackTimeSeconds = attackSeconds;
        rampReleaseTimeSeconds = releaseSeconds;
        updateRampCoefficients();
    }
}

void DivideDownGenerator::updateRampCoefficients() noexcept
{
    rampAttackCoefficient =
        kRampStepsPerRender * GeneratorSection::envelopeCoefficient(rampAttackTimeSeconds, sampleRateHz);
    rampReleaseCoefficient =
        kRampStepsPerRender * GeneratorSection::envelopeCoefficient(rampReleaseTimeSeconds, sampleRateHz);
}

void DivideDownGenerator::applyHeldGain(float gain) noexcept
{
    // The sections are phase-locked: the organ's edge weights serve all three.
    GeneratorSection::EdgeWeights weights;
    bool weighed = false;

    // Edge weights come from section 0 at most once, and only if some section's gain differs.
    for (auto& section : sections)
    {
        if (section.getHeldGain() == gain)
            continue;

        if (!weighed)
        {
            sections[0].computeEdgeWeights(weights);
            weighed = true;
        }

        section.setHeldGain(gain, weights);
    }
}

void DivideDownGenerator::render(float* organ, float* strings8, float* strings4) noexcept
{
    polyphonyGain.setHeldKeys(heldKeys);
    applyHeldGain(polyphonyGain.advance(kRenderSamples));

    sections[0].render(organ);
    sections[1].render(strings8);
    sections[2].render(strings4);

    // In mode 2 the string outputs go out without the ramp.
    if (mode == 2)
        return;

    // One paraphonic envelope for both string sections: rises while any key is down, falls after the last release.
    const float delta =
        allReleased ? stringsRamp * rampReleaseCoefficient : (stringsRamp - 1.0f) * rampAttackCoefficient;

    for (int n = 0; n < kRenderSamples; ++n)
    {
        stringsRamp -= delta;
        strings8[n] *= stringsRamp;
        strings4[n] *= stringsRamp;
    }
}
