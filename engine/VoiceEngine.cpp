/*
 * Drives the divide-down generator from MIDI and parameter rows and voices its output into an
 * organ and a strings signal. processBlock takes any pending on-screen bend and wheel values
 * first, then the whole block's MIDI, then pushes the rows marked in dirtyRows to the generator,
 * and only then renders audio in fixed sub-blocks. A hold buffer keeps the part of the last
 * sub-block the host did not ask for. Each sub-block advances the footage ramps, the drift and
 * vibrato LFOs and the pitch, renders the generator's three feeds, and filters them: two
 * state-variable filters for the organ, and an erf-saturated one-pole high-pass followed by three
 * peak EQs for the strings. prepare must run before processing to set the rates, ramps and filter
 * designs.
 */
#include "engine/VoiceEngine.h"

#include "dsp/TanhOverArgument.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Glide time for every per-sample gain ramp and for the footage ramps, installed in prepare.
constexpr double kGainRampSeconds = 0.01;
// Fade-in length that setVibratoDelay installs on every call; prepare uses whatever
// vibratoFadeTime holds at that moment.
constexpr double kVibratoFadeSeconds = 0.1;
constexpr float kMillisecondsToSeconds = 0.001f;
constexpr float kStringKillSeconds = 0.1f;
// Row value 1.0 maps to register level 32768, so 0.5 gives 16384.
constexpr float kRegisterFullScale = 32768.0f;
// Full bend of ±1 moves the pitch ±2 semitones, so a bend of 0.5 raises it one semitone, a factor
// of 2^(1/12) ≈ 1.0595.
constexpr float kBendSemitones = 2.0f;
// Peak drift per oscillator group at full LFO output; base cents plus drift are then clamped to
// ±100.
constexpr float kDriftCents = 33.0f;
constexpr float kMaxCents = 100.0f;
constexpr float kMinDriftRateHz = 0.001f;
constexpr float kMaxDriftRateHz = 2.0f;
// Added to the drift rate per LFO so the four do not run in step: at 0.04 Hz they run at 0.04,
// 0.03279, 0.041642 and 0.0375758 Hz, each clamped to 0.001-2 Hz.
constexpr float kDriftRateOffsetsHz[VoiceEngine::kNumDriftLfos] = {0.0f, -0.00721f, 0.001642f, -0.0024242f};

constexpr float kOrganFilterABaseHz = 1520.0f;
// Cutoff added per unit of footage ramp; entry 0 is zero and the loop in renderSubBlock starts at
// 1, so the lowest footage never moves the cutoff.
constexpr float kOrganFilterAFootageHz[VoiceEngine::kNumFootages] = {0.0f, 200.0f, 300.0f, 400.0f};
// Cutoff used until the first sub-block sets it from the footages.
constexpr float kOrganFilterAInitialHz = 999.0f;
constexpr float kOrganFilterBHz = 17500.0f;
constexpr float kOrganNegativeScale = 0.995f; // slight asymmetry of the organ's keying
constexpr float kOrganVoiceBScale = 0.999f;
constexpr float kStringsInputGain = 1.2f;
constexpr float kStringsOutputGain = 1.2f;

// Q shared by all three peak bands of the strings EQ.
constexpr double kEqQ = 0.707;
constexpr double kEqLowHz = 301.0, kEqMidHz = 3700.0, kEqHighHz = 14700.0;
constexpr float kEqLowGain = 0.7328245f;  // -2.7 dB
constexpr float kEqMidGain = 1.1614486f;  // +1.3 dB
constexpr float kEqHighGain = 0.5370318f; // -5.4 dB

// Marks a needed pitch update; MIDI bend, reset-all and UI bend set it as well as the master row.
constexpr std::uint32_t kPitchRowBit = 1u << kRowMaster;
// A change in any of these rows resends all envelope times through updateEnvelopes.
constexpr std::uint32_t kEnvelopeRowBits = (1u << kRowMode) | (1u << kRowPolyAttack) | (1u << kRowPolyRelease) |
                                           (1u << kRowStringAttack) | (1u << kRowStringRelease) |
                                           (1u << kRowKillRelease);

constexpr int kControllerModWheel = 1;
constexpr int kControllerSustain = 64;
constexpr int kControllerResetAll = 121;
constexpr int kControllerAllNotesOff = 123;

// Upper bound for the strings high-pass cutoff: below 44.1 kHz it is 48% of the rate (32 kHz gives
// 15360 Hz), otherwise a fixed 20 kHz.
float highPassCutoffLimitHz(double sampleRate)
{
    return sampleRate < 44100.0 ? static_cast<float>(0.48 * sampleRate) : 20000.0f;
}

// NaN and infinities give 0 instead of reaching the integer cast; finite values truncate toward
// zero, so 2.9 gives 2.
std::int32_t truncateOrZero(float value) noexcept
{
    return std::isfinite(value) ? static_cast<std::int32_t>(value) : 0;
}

} // namespace

// NaN in the pending atomics means nothing is pending; processBlock swaps NaN back in each time it
// reads them.
VoiceEngine::VoiceEngine()
    : pendingPitchBend(std::numeric_limits<float>::quiet_NaN())
    , pendingModWheel(std::numeric_limits<float>::quiet_NaN())
{
    // Rows from kRowMix1 through kRowMode start at 0 (limited to each row's range), and setRow
    // also marks each one dirty.
    for (unsigned int row = kRowMix1; row <= kRowMode; ++row)
        setRow(row, 0.0f);

    for (auto& ramp : footageRamps)
        ramp.setTarget(0.0f);

    strings4Gain.setTarget(0.0f);
    strings8Gain.setTarget(0.0f);
    organVoiceAGain.setTarget(0.0f);
    organVoiceBGain.setTarget(0.0f);

    // Times in milliseconds for the five rows starting at kRowPolyAttack, converted to seconds by
    // updateEnvelopes.
    const float envelopeMilliseconds[] = {37.0f, 15.0f, 10.0f, 15.0f, 10.0f};
    for (unsigned int i = 0; i < 5; ++i)
        setRow(kRowPolyAttack + i, envelopeMilliseconds[i]);

    vibratoLfo.setWaveform(orvane::Lfo::triangle);
    for (int k = 0; k < kNumDriftLfos; ++k)
    {
        driftLfos[k].setWaveform(orvane::Lfo::randomShape);
    }

    // Master tune row; updatePitch multiplies it by the bend, transpose and vibrato ratio.
    setRow(kRowMaster, 440.0f);

    organFilterA.setCutoff(kOrganFilterAInitialHz);
    organFilterB.setCutoff(kOrganFilterBHz);

    // Provisional coefficient for 44.1 kHz; prepare recomputes it through designStringsFilters for
    // the real rate.
    stringsHighPassCoefficient = static_cast<float>(std::tan(
        juce::MathConstants<double>::pi * std::min(stringsHighPassCutoffHz, highPassCutoffLimitHz(44100.0)) / 44100.0));

    // vibratoEnabled starts false, so this call passes the early return and runs updatePitch once
    // with the initial rows.
    setVibratoEnabled(true);
}

void VoiceEngine::prepare(double newSampleRate)
{
    // NaN, infinite, zero or negative rates leave the whole previous state as it was.
    if (!(std::isfinite(newSampleRate) && newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    pitchBend = 0.0f;

    generator.setSampleRate(static_cast<float>(newSampleRate));
    generator.allNotesOff(false);

    // LFOs and vibrato counters tick once per sub-block: 48 kHz over 16 samples is 3000 Hz, so a 1
    // s delay becomes 3000 steps.
    controlRate = newSampleRate / kSubBlockSamples;
    vibratoLfo.prepare(controlRate);
    vibratoFade = 0.0f;
    vibratoFadeCount = 0;
    vibratoStage = 0;
    vibratoFadeSteps = static_cast<std::int32_t>(controlRate * vibratoFadeTime);
    vibratoDelaySteps = static_cast<std::int32_t>(controlRate * vibratoDelayTime);

    for (auto& lfo : driftLfos)
        lfo.prepare(controlRate);

    for (unsigned int i = 0; i < kNumFootages; ++i)
    {
        footageRamps[i].reset(newSampleRate, kGainRampSeconds);
        // Snaps each row to its ramp's current value and marks it, so the next applyDirtyRows
        // sends the register level again.
        rows[i] = clampToParameterRange(i, footageRamps[i].getCurrent());
        dirtyRows |= 1u << i;
    }

    organGain.reset(newSampleRate, kGainRampSeconds);
    organVoiceAGain.reset(newSampleRate, kGainRampSeconds);
    organVoiceBGain.reset(newSampleRate, kGainRampSeconds);
    organFilterA.setSampleRate(newSampleRate);
    organFilterB.setSampleRate(newSampleRate);
    stringsGain.reset(newSampleRate, kGainRampSeconds);
    strings8Gain.reset(newSampleRate, kGainRampSeconds);
    strings4Gain.reset(newSampleRate, kGainRampSeconds);

    filterSampleRate = newSampleRate;
    designStringsFilters();

    // With drift on, the next sub-block overwrites the cents anyway; with it off they are put back
    // to base here.
    if (!driftEnabled)
        resetCentsToBase();
}

void VoiceEngine::designStringsFilters() noexcept
{
    // Limited to at least 1 Hz and at most highPassCutoffLimitHz; g = tan(pi x fc / fs) is the
    // prewarped trapezoidal gain, about 0.0118 for 180 Hz at 48 kHz.
    const float cutoffHz = std::clamp(stringsHighPassCutoffHz, 1.0f, highPassCutoffLimitHz(filterSampleRate));
    stringsHighPassCoefficient =
        static_cast<float>(std::tan(juce::MathConstants<double>::pi * cutoffHz / filterSampleRate));

    // Mid and high centres may not pass (fs - 1) / 2, so at 24 kHz the 14.7 kHz band moves to
    // 11999.5 Hz; the low band is used as it is.
    const double nyquistLimitHz = (filterSampleRate - 1.0) / 2.0;
    stringsEqDesigns[0] = juce::IIRCoefficients::makePeakFilter(filterSampleRate, kEqLowHz, kEqQ, kEqLowGain);
    stringsEqDesigns[1] =
        juce::IIRCoefficients::makePeakFilter(filterSampleRate, std::min(kEqMidHz, nyquistLimitHz), kEqQ, kEqMidGain);
    stringsEqDesigns[2] =
        juce::IIRCoefficients::makePeakFilter(filterSampleRate, std::min(kEqHighHz, nyquistLimitHz), kEqQ, kEqHighGain);

    // The designs are kept in stringsEqDesigns and handed to each filter.
    for (int i = 0; i < 3; ++i)
        stringsEq[i].setCoefficients(stringsEqDesigns[i]);
}

void VoiceEngine::setRandomSeeds(juce::int64 seed) noexcept
{
    vibratoLfo.setRandomSeed(seed);

    // Drift LFOs get seed + 1 to seed + 4, each distinct from the vibrato's seed.
    for (int k = 0; k < kNumDriftLfos; ++k)
        driftLfos[k].setRandomSeed(seed + 1 + k);
}

void VoiceEngine::setRow(unsigned int row, float value) noexcept
{
    // Out-of-range row indices are ignored.
    if (row >= kNumToneGeneratorRows)
        return;

    rows[row] = clampToParameterRange(row, value);
    dirtyRows |= 1u << row;
}

void VoiceEngine::updatePitch() noexcept
{
    // Example: bend 0.5 and transpose -12 give -11 semitones, and 2^(-11/12) x 440 Hz ≈ 233 Hz.
    float semitones = kBendSemitones * pitchBend + static_cast<float>(transpose);

    if (vibratoEnabled)
        semitones += nextVibratoValue();

    generator.setPitch(std::exp2(semitones / 12.0f) * rows[kRowMaster]);
}

void VoiceEngine::setVibratoEnabled(bool enabled) noexcept
{
    // Setting the same state again does nothing; a change recomputes the pitch at once, so turning
    // vibrato off drops its offset right away.
    if (enabled == vibratoEnabled)
        return;

    vibratoEnabled = enabled;
    updatePitch();
}

void VoiceEngine::setTranspose(int semitones) noexcept
{
    if (semitones == transpose)
        return;

    transpose = semitones;
    updatePitch();
}

void VoiceEngine::setModWheel(float value) noexcept
{
    modWheel = value;

    // Depth changes only when an amount is set: value 0.5, amount 0.4 and base 0.1 give 0.3, and
    // the sum is clamped to 0-1.
    if (modWheelVibratoAmount > 0.0f)
        vibratoLfo.setDepth(std::clamp(value * modWheelVibratoAmount + baseVibratoDepth, 0.0f, 1.0f));
}

void VoiceEngine::setVibratoDelay(double seconds) noexcept
{
    // NaN, infinite or negative delays become 0, and both step counts follow the current control
    // rate.
    vibratoDelayTime = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    vibratoFadeTime = kVibratoFadeSeconds;
    vibratoDelaySteps = static_cast<std::int32_t>(vibratoDelayTime * controlRate);
    vibratoFadeSteps = static_cast<std::int32_t>(vibratoFadeTime * controlRate);
}

void VoiceEngine::setDriftAmount(float amount) noexcept
{
    // Non-finite amounts count as 0; an unchanged amount returns early.
    const float a = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;

    if (a == lastDriftAmount)
        return;

    lastDriftAmount = a;

    for (auto& lfo : driftLfos)
        lfo.setDepth(a * a);

    driftEnabled = a > 0.0f;

    // Drift off puts every oscillator back on its base cents, since renderSubBlock stops rewriting
    // them.
    if (a == 0.0f)
        resetCentsToBase();
}

void VoiceEngine::setDriftRate(float rateHz) noexcept
{
    // Non-finite or unchanged rates are ignored, and the previous LFO frequencies stay.
    if (!std::isfinite(rateHz) || rateHz == lastDriftRate)
        return;

    lastDriftRate = rateHz;

    for (int k = 0; k < kNumDriftLfos; ++k)
        driftLfos[k].setFrequency(std::clamp(rateHz + kDriftRateOffsetsHz[k], kMinDriftRateHz, kMaxDriftRateHz));
}

void VoiceEngine::resetCentsToBase() noexcept
{
    // Walks every oscillator of every generator section and copies its base cents into its current
    // cents.
    for (int s = 0; s < DivideDownGenerator::kNumSections; ++s)
    {
        auto& section = generator.getSection(s);

        for (int i = 0; i < GeneratorSection::kNumOscillators; ++i)
            section.setCents(i, section.getBaseCents(i));
    }
}

void VoiceEngine::restartVibratoDelay() noexcept
{
    // Returns to stage 0 with zero fade, so the vibrato stays silent until the delay has run out
    // again.
    vibratoFade = 0.0f;
    vibratoFadeCount = 0;
    vibratoStage = 0;
}

// The vibrato waits out the delay, fades in over 0.1 s and then runs at full depth; counts are in sub-blocks.
float VoiceEngine::nextVibratoValue() noexcept
{
    // The LFO advances on every call, also while waiting, so its phase keeps running through the
    // delay.
    const float w = vibratoLfo.getNextSample();

    switch (vibratoStage)
    {
        case 0:
            // Counts vibratoDelaySteps calls, then switches to fading; meanwhile the output is
            // scaled by the stored fade, which is 0 after a restart.
            if (vibratoFadeCount < vibratoDelaySteps)
            {
                ++vibratoFadeCount;
            }
            else
            {
                vibratoFadeCount = 0;
                vibratoStage = 1;
            }
            return w * vibratoFade;

        case 1:
            if (vibratoFadeCount < vibratoFadeSteps)
            {
                // Linear fade: with 300 steps, the k-th call scales by k/300, starting from 0.
                vibratoFade = static_cast<float>(vibratoFadeCount) / static_cast<float>(vibratoFadeSteps);
                ++vibratoFadeCount;
                return w * vibratoFade;
            }
            // A fade of zero steps lands here on the first call and goes straight to full depth.
            vibratoFade = 1.0f;
            vibratoStage = 2;
            return w;

        default:
            // Stage 2, and any other stage value, uses the stored fade.
            return w * vibratoFade;
    }
}

void VoiceEngine::applyMidi(const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const juce::uint8* data = metadata.data;

        // Messages under three bytes, such as program change, are skipped.
        if (metadata.numBytes < 3)
            continue;

        // Data bytes are masked to 7 bits and the channel nibble is dropped, so every channel
        // drives the same generator.
        const int first = data[1] & 0x7f;
        const int second = data[2] & 0x7f;

        switch (data[0] & 0xf0)
        {
            case 0x90:
                // A note-on with velocity 0 is handled as a note-off.
                if (second > 0)
                {
                    // Only a detached note restarts the vibrato delay, so legato playing keeps it going.
                    if (vibratoEnabled && generator.getHeldKeys() == 0)
                        restartVibratoDelay();

                    generator.noteOn(first, second);
                    break;
                }
                generator.noteOff(first);
                break;

            case 0x80:
                generator.noteOff(first);
                break;

            case 0xb0:
                if (first == kControllerSustain)
                {
                    // Any nonzero pedal value counts as down.
                    generator.setSustainPedal(second != 0);
                }
                else if (first == kControllerResetAll)
                {
                    pitchBend = 0.0f;
                    modWheel = 0.0f;
                    dirtyRows |= kPitchRowBit; // the bend leaves the pitch at once, also without vibrato or drift
                }
                else if (first == kControllerModWheel)
                {
                    // 127 is the wheel's top, as the on-screen wheel's 1.0.
                    setModWheel(static_cast<float>(second) / 127.0f);
                }
                else if (first == kControllerAllNotesOff)
                {
                    // Every key is let go as by its note-off, so a pedal that is down still holds them.
                    for (int key = 0; key < DivideDownGenerator::kNumKeys; ++key)
                        if (generator.getKeyLevel(key) != 0)
                            generator.noteOff(key);
                }
                break;

            case 0xe0:
                // 14-bit bend, low byte first: the centre value 8192 gives 0, 16383 gives
                // 8191/8192 ≈ 0.99988, and 0 gives -1.
                pitchBend = static_cast<float>((second << 7) + first - 8192) / 8192.0f;
                dirtyRows |= kPitchRowBit;
                break;

            default:
                break;
        }
    }
}

void VoiceEngine::updateEnvelopes() noexcept
{
    // Rows hold milliseconds, so 37 becomes 0.037 s.
    const float polyAttack = rows[kRowPolyAttack] * kMillisecondsToSeconds;
    const float polyRelease = rows[kRowPolyRelease] * kMillisecondsToSeconds;
    const float kill = rows[kRowKillRelease] * kMillisecondsToSeconds;
    const float stringAttack = rows[kRowStringAttack] * kMillisecondsToSeconds;
    const float stringRelease = rows[kRowStringRelease] * kMillisecondsToSeconds;

    // Modes 2 and up split the sections: the string masks get string attack plus poly attack (10
    // ms and 37 ms give 0.047 s), and the organ gets the poly times.
    if (rows[kRowMode] >= 2.0f)
    {
        // Without the paraphonic ramp the string sections carry the string envelope themselves.
        generator.setEnvelopeTimes(DivideDownGenerator::kStrings8Mask | DivideDownGenerator::kStrings4Mask |
                                       DivideDownGenerator::kStringsRampMask,
                                   (rows[kRowStringAttack] + rows[kRowPolyAttack]) * kMillisecondsToSeconds,
                                   stringRelease, kStringKillSeconds);
        generator.setEnvelopeTimes(DivideDownGenerator::kOrganMask, polyAttack, polyRelease, kill);
    }
    else
    {
        generator.setEnvelopeTimes(DivideDownGenerator::kStringsRampMask, stringAttack, stringRelease,
                                   kStringKillSeconds);
        generator.setEnvelopeTimes(DivideDownGenerator::kAllSectionsMask, polyAttack, polyRelease, kill);
    }
}

void VoiceEngine::applyDirtyRows() noexcept
{
    // Snapshot, then clear: bits set later, such as the footage bits set while rendering, wait for
    // the next block.
    const std::uint32_t dirty = dirtyRows;
    dirtyRows = 0;

    // Register level is the row scaled by 32768 and truncated; a non-finite product sends 0.
    for (int i = 0; i < kNumFootages; ++i)
        if ((dirty & (1u << i)) != 0)
            generator.setRegisterLevel(i, truncateOrZero(kRegisterFullScale * rows[i]),
                                       DivideDownGenerator::kOrganMask);

    if ((dirty & (1u << kRowMode)) != 0)
        generator.setMode(truncateOrZero(rows[kRowMode]));

    if ((dirty & kEnvelopeRowBits) != 0)
        updateEnvelopes();

    if ((dirty & (1u << kRowVelocity)) != 0)
        generator.setVelocitySensitivity(rows[kRowVelocity]);

    // With the vibrato on the pitch is renewed every sub-block anyway.
    if ((dirty & kPitchRowBit) != 0 && !vibratoEnabled)
        updatePitch();
}

void VoiceEngine::processBlock(juce::AudioBuffer<float>& organ, juce::AudioBuffer<float>& strings,
                               const juce::MidiBuffer& midi, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // exchange reads the UI value and marks it taken in one step; NaN means no UI change since the
    // last block.
    const float uiBend = pendingPitchBend.exchange(std::numeric_limits<float>::quiet_NaN());
    if (!std::isnan(uiBend))
    {
        // The UI bend is clamped to ±1 and marks the pitch row, so it is applied in this block.
        pitchBend = std::clamp(uiBend, -1.0f, 1.0f);
        dirtyRows |= kPitchRowBit;
    }

    const float uiWheel = pendingModWheel.exchange(std::numeric_limits<float>::quiet_NaN());
    if (!std::isnan(uiWheel))
        setModWheel(std::clamp(uiWheel, 0.0f, 1.0f));

    applyMidi(midi);
    // Stored after the MIDI, so the displays show the values this block plays with.
    shownPitchBend.store(pitchBend, std::memory_order_relaxed);
    shownModWheel.store(modWheel, std::memory_order_relaxed);
    applyDirtyRows();

    // MIDI and row changes above still apply when a buffer has no channel to write.
    if (organ.getNumChannels() < 1 || strings.getNumChannels() < 1)
        return;

    // Never writes past either buffer, whatever numSamples says.
    numSamples = std::min({numSamples, organ.getNumSamples(), strings.getNumSamples()});

    if (numSamples <= 0)
        return;

    float* organOut = organ.getWritePointer(0);
    float* stringsOut = strings.getWritePointer(0);

    // Serves what is left of the previous sub-block first: with holdPosition 8 and 20 samples
    // asked, 8 come from the hold and 12 remain.
    const int fromHold = std::min(kSubBlockSamples - holdPosition, numSamples);
    std::copy(organHold + holdPosition, organHold + holdPosition + fromHold, organOut);
    std::copy(stringsHold + holdPosition, stringsHold + holdPosition + fromHold, stringsOut);
    holdPosition += fromHold;

    int position = fromHold;

    // Whole sub-blocks render straight into the host buffers.
    for (; numSamples - position >= kSubBlockSamples; position += kSubBlockSamples)
        renderSubBlock(organOut + position, stringsOut + position);

    const int remaining = numSamples - position;

    // A tail shorter than a sub-block renders a full one into the hold and copies its start: 40
    // samples from an empty hold give two direct sub-blocks, then 8 from the hold, leaving
    // holdPosition at 8.
    if (remaining > 0)
    {
        renderSubBlock(organHold, stringsHold);
        std::copy(organHold, organHold + remaining, organOut + position);
        std::copy(stringsHold, stringsHold + remaining, stringsOut + position);
        holdPosition = remaining;
    }
}

void VoiceEngine::renderSubBlock(float* organOut, float* stringsOut) noexcept
{
    for (unsigned int i = 0; i < kNumFootages; ++i)
    {
        // Footage ramps step once per sub-block; their rows are marked dirty but reach the
        // generator only in the next block's applyDirtyRows.
        if (footageRamps[i].isActive())
        {
            rows[i] = clampToParameterRange(i, footageRamps[i].getNext());
            dirtyRows |= 1u << i;
        }
    }

    if (driftEnabled)
    {
        // Oscillators 0-2, 3-5, 6-8 and 9-11 share one drift each, the second and fourth with opposite sign.
        for (int s = 0; s < DivideDownGenerator::kNumSections; ++s)
        {
            // Each section draws its own next LFO samples, so every LFO advances once per section
            // per sub-block and the sections get successive values.
            auto& section = generator.getSection(s);

            for (int k = 0; k < kNumDriftLfos; ++k)
            {
                const float drift = ((k & 1) == 0 ? kDriftCents : -kDriftCents) * driftLfos[k].getNextSample();

                for (int j = 0; j < 3; ++j)
                {
                    const int i = 3 * k + j;
                    // Base cents plus drift, clamped to ±100 cents: a base of 80 with a drift of
                    // 33 gives 100.
                    section.setCents(i, std::clamp(section.getBaseCents(i) + drift, -kMaxCents, kMaxCents));
                }
            }
        }
    }

    // Pitch is recomputed every sub-block while vibrato or drift is on; otherwise only when the
    // pitch bit is dirty.
    if (vibratoEnabled || driftEnabled)
        updatePitch();

    float organ[kSubBlockSamples], strings8[kSubBlockSamples], strings4[kSubBlockSamples];
    // The generator fills one sub-block in each of the three buffers.
    generator.render(organ, strings8, strings4);

    // Brighter footages open the first organ voice's low-pass.
    float cutoffHz = kOrganFilterABaseHz;
    // Example: ramps of 1, 0.5 and 0 on footages 1-3 give 1520 + 200 + 150 = 1870 Hz.
    for (int i = 1; i < kNumFootages; ++i)
        cutoffHz += kOrganFilterAFootageHz[i] * footageRamps[i].getCurrent();
    organFilterA.setCutoff(cutoffHz);

    const float g = stringsHighPassCoefficient;

    // The strings' input saturation depends on no state: erf runs four samples at a time ahead of the loop.
    static_assert(kSubBlockSamples % 4 == 0);
    // _mm_load_ps and _mm_store_ps need 16-byte alignment.
    alignas(16) float stringsIn[kSubBlockSamples], saturated[kSubBlockSamples];
    for (int n = 0; n < kSubBlockSamples; ++n)
        stringsIn[n] = strings8Gain.getNext() * strings8[n] + strings4Gain.getNext() * strings4[n];
    for (int n = 0; n < kSubBlockSamples; n += 4)
        _mm_store_ps(saturated + n, orvane::simd::erf(_mm_load_ps(stringsIn + n)));

    for (int n = 0; n < kSubBlockSamples; ++n)
    {
        float x = organ[n];
        if (x < 0.0f)
            x *= kOrganNegativeScale;

        const float a = organFilterA.processSample(organVoiceAGain.getNext() * x, 0);
        const float b = organFilterB.processSample(organVoiceBGain.getNext() * x * kOrganVoiceBScale, 0);

        const float s = stringsIn[n];

        // Saturating high-pass: a one-pole TPT low-pass of erf(s) whose feedback path saturates through tanh; the
        // strings keep what the low-pass does not pass.
        const float e = saturated[n];
        const float z = stringsHighPassState;
        // Linear TPT estimate of the low-pass output; a nonzero estimate is solved again with the
        // g term scaled by tanhOverArgument of that estimate.
        float v = (e * g + z) / (1.0f + g);
        if (v != 0.0f)
            v = static_cast<float>((e * g + z) / (1.0 + g * orvane::tanhOverArgument(static_cast<double>(v))));
        // Trapezoidal state update: z' = 2v - z.
        stringsHighPassState = 2.0f * v - z;
        const float h = s - v;

        // Low, mid and high peak bands run in series on the high-pass output, taken at a gain of
        // 1.2.
        const float q = stringsEq[2].processSingleSampleRaw(
            stringsEq[1].processSingleSampleRaw(stringsEq[0].processSingleSampleRaw(kStringsInputGain * h)));

        // Organ master gain glides per sample over the sum of both filtered voices.
        organOut[n] = organGain.getNext() * (a + b);
        stringsOut[n] = kStringsOutputGain * q * stringsGain.getNext();
    }
}
