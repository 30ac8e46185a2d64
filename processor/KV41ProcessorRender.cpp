/*
 * Turns each audio block into sound and pushes the parameter values into the voice engine, the
 * ensemble and the four effect units. processBlock copies the host's MIDI into a reserved buffer,
 * which is filtered by channel in the standalone app. It then applies MIDI-learn mappings and
 * refreshes engine settings only when the parametersChanged flag was raised. Finally it either
 * forwards key releases while bypassed or renders. renderInChunks splits a block larger than the
 * prepared size into pieces the work buffers hold, and renderBlock runs voices, ensemble, post
 * filter, volume, the ordered effect chain and the output limit. prepareToPlay must run before any
 * block, since it sizes every buffer and prepares each unit at the sample rate.
 */
#include "dsp/StereoBufferHelpers.h"
#include "processor/KV41ParameterFormats.h"
#include "processor/KV41Processor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Used when there is no playhead, no position, no tempo or a tempo of zero or below.
constexpr double kDefaultTempoBpm = 120.0;
// Room for the MIDI of one block, so a dense block never grows a buffer on the audio thread: juce::MidiBuffer keeps
// a 4-byte position and a 2-byte size before the (at most 3) bytes of a channel message; the reserve holds four
// events per sample of the prepared block size, and never fewer than 4096 events.
constexpr int kMidiEventBytes = 4 + 2 + 3;
constexpr int kReservedMidiEventsPerSample = 4;
constexpr int kMinReservedMidiEvents = 4096;
// Standard MIDI controller numbers for the sustain pedal and All Notes Off.
constexpr int kControllerSustain = 64, kControllerAllNotesOff = 123;
constexpr int kHighestNote = 127;
constexpr int kHighestController = 127;
// Maps a 7-bit controller value onto 0..1: 127 gives 1.0 and 64 gives about 0.504.
constexpr float kControllerScale = 1.0f / 127.0f;

// Engine laws of the parameter update.
constexpr double kOrganVolumeScale = 0.8;
// Fixed per-footage scaling, multiplied in after the bias tilt in updateEngineParameters.
constexpr float kOrgan8Scale = 0.5f, kOrgan4Scale = 0.633f, kOrgan2Scale = 0.8f, kOrgan1Scale = 0.9f;
constexpr float kBias8 = 0.88f, kBias4 = 0.52f, kBias2 = 0.27999997f, kBiasStrings = 0.79999995f;
constexpr float kPolyAttackMs = 500.0f;
// Poly release is the squared parameter times the span plus the minimum: 0 gives 15 ms, 1 gives
// 5000 ms.
constexpr float kPolyReleaseSpanMs = 4985.0f, kPolyReleaseMinMs = 15.0f;
// Strings attack and release follow the same squared law: 0 gives 1 ms, 1 gives 5000 ms.
constexpr float kStringsSpanMs = 4999.0f, kStringsMinMs = 1.0f;
constexpr float kKillReleaseMs = 1.0f;
constexpr float kVibratoDelaySpanSeconds = 5.0f;
constexpr int kVibratoWaveforms[] = {9, 4, 0}; // S&H, SQUARE, SINE as LFO waveforms
constexpr int kCOscillator = 7;                // oscillator 7 is the C oscillator, oscillator 0 the G
constexpr int kTransposeSemitones = 12;
constexpr int kBbdStages = 512;
constexpr float kModeILevel = 0.063095726f, kModeIILevel = 0.0001f;
constexpr float kEnsembleInputLevel = 0.5011872f;
constexpr float kEchoFeedbackScale = 1.15f;
// Maps the phaser feedback parameter 0..1 onto -0.99..0.99, with 0.5 giving 0.
constexpr float kPhaserFeedbackSpan = 1.98f, kPhaserFeedbackLowest = -0.99f;

// A bool parameter counts as on from a stored value of 0.5 upward.
bool isOn(const orvane::OrvaneParameterBool* parameter)
{
    return parameter->getStoredValue() >= 0.5f;
}
} // namespace

// Reallocates only when the channel count or length differs, so repeated prepares at one size keep
// their memory. scratchBuffer has two channels because renderBlock writes channels 0 and 1, and
// the organ and strings buffers are mono sources for the ensemble.
void KV41Processor::resizeWorkBuffers(int samples)
{
    auto resize = [samples](juce::AudioBuffer<float>& buffer, int channels)
    {
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
            buffer.setSize(channels, samples, false, false, true);
    };

    resize(scratchBuffer, 2);
    resize(organBuffer, 1);
    resize(stringsBuffer, 1);
}

void KV41Processor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate of zero or below falls back to kDefaultSampleRate.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : kDefaultSampleRate;

    // A size below 1 keeps the previous blockSize.
    if (maximumExpectedSamplesPerBlock >= 1)
        blockSize = maximumExpectedSamplesPerBlock;

    resizeWorkBuffers(blockSize);
    // Worked numbers: at a block size of 512, 4 × 512 = 2048 is below 4096, so 4096 × 9 = 36864
    // bytes. At 2048 the result is 8192 × 9 = 73728 bytes.
    const int midiBytes = kMidiEventBytes * std::max(kMinReservedMidiEvents, kReservedMidiEventsPerSample * blockSize);
    blockMidi.ensureSize((size_t)midiBytes);
    chunkMidi.ensureSize((size_t)midiBytes);

    // Only float and bool parameters get ramps prepared at the new rate; choices are skipped.
    for (auto* parameter : getParameters())
    {
        if (auto* floatParameter = dynamic_cast<orvane::OrvaneParameterFloat*>(parameter))
            floatParameter->prepareRamps(sampleRate);
        else if (auto* boolParameter = dynamic_cast<orvane::OrvaneParameterBool*>(parameter))
            boolParameter->prepareRamps(sampleRate);
    }

    drive.prepare(sampleRate);
    echo.prepare(sampleRate);
    phaser.prepare(sampleRate);
    spring.prepare(sampleRate, blockSize);
    voiceEngine.prepare(sampleRate);
    ensemble.prepare(blockSize, 2, sampleRate);

    postFilter.setSampleRate(sampleRate);

    // Cleared before the push, so a change that lands while the push runs is taken by the next block.
    parametersChanged.store(false);
    // One full push at prepare time, so the engine starts from the current parameter values before
    // reset clears the effect state.
    updateEngineParameters();
    reset();
}

void KV41Processor::reset()
{
    // Until the host has set a rate there is nothing to reset; the negated test also catches a NaN
    // rate.
    if (!(getSampleRate() > 0.0))
        return;

    ensemble.reset();
    // The fade restarts on the current order, so no crossfade left from before the reset carries
    // on.
    effectOrderFade.reset(getSampleRate(), getEffectOrder());
    effectOrder = effectOrderFade.getOrder();
    phaser.reset();
    drive.reset();
    echo.reset();
    spring.reset();
}

// Host bypass yields silence; the MIDI and the engine are left untouched.
void KV41Processor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

void KV41Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = getTotalNumOutputChannels();

    // Cleared first, so every path that renders nothing leaves silence: bypass, an unsupported
    // layout or zero capacity.
    buffer.clear();

    // The block's MIDI goes into a buffer of our own, reserved by prepareToPlay, so neither the channel filter nor the
    // on-screen keyboard grows the host's buffer (or ours) on the audio thread.
    blockMidi.clear();
    // Only the standalone app filters by channel and drops out-of-range notes; as a plug-in every
    // event is copied as it is.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        copyMidiOfChannel(midiMessages, blockMidi);
    else
        blockMidi.addEvents(midiMessages, 0, -1, 0);
    // Nothing is sent back to the host as MIDI output.
    midiMessages.clear();

    if (!blockMidi.isEmpty())
        applyMidiLearn(blockMidi);

    // exchange clears the flag in the same step it reads it, so a change raised after this point
    // is seen by the next block.
    if (parametersChanged.exchange(false))
        updateEngineParameters();

    // Read every block, so the echo's tempo sync follows host tempo changes.
    updateTempo();

    // The true flag injects the on-screen keyboard's events into blockMidi, so they reach MIDI
    // learn's successors and the engine like host MIDI.
    keyboardState.processNextMidiBuffer(blockMidi, 0, numSamples, true);

    // Renders only for mono or stereo output when the buffer holds those channels; other layouts
    // stay silent.
    if (bypassed)
        releaseKeysWhileBypassed(blockMidi);
    else if ((numChannels == 1 || numChannels == 2) && buffer.getNumChannels() >= numChannels)
        renderInChunks(buffer, blockMidi, numSamples);
}

void KV41Processor::releaseKeysWhileBypassed(juce::MidiBuffer& midi)
{
    // Nothing sounds while bypassed, but a key let go meanwhile must not be held when the instrument comes back:
    // releases (note-offs, the sustain pedal going up, all notes off) still reach the engine; new notes do not.
    chunkMidi.clear();

    // The engine is called with a sample count of 0, so only the forwarded events matter, not the
    // work buffers' contents.
    for (const auto metadata : midi)
    {
        // Each kind tested below is a three-byte channel message, so shorter events cannot match.
        if (metadata.numBytes < 3)
            continue;

        const int status = metadata.data[0] & 0xf0;
        // A note-on with velocity 0 counts as a note-off.
        const bool noteOff = status == 0x80 || (status == 0x90 && metadata.data[2] == 0);
        // Only a pedal fully released (value 0) passes; partial pedal values are dropped.
        const bool pedalUp = status == 0xb0 && metadata.data[1] == kControllerSustain && metadata.data[2] == 0;
        const bool allNotesOff = status == 0xb0 && metadata.data[1] == kControllerAllNotesOff;

        if (noteOff || pedalUp || allNotesOff)
            chunkMidi.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition);
    }

    if (!chunkMidi.isEmpty())
        voiceEngine.processBlock(organBuffer, stringsBuffer, chunkMidi, 0);
}

void KV41Processor::copyMidiOfChannel(const juce::MidiBuffer& source, juce::MidiBuffer& destination) const
{
    // A channel of -1 passes every channel; otherwise a message on any other channel is skipped.
    const int channel = midiChannel.load(std::memory_order_relaxed);

    for (const auto metadata : source)
    {
        const auto message = metadata.getMessage();

        if (channel != -1 && message.getChannel() != channel)
            continue;

        // isNoteOff(true) also covers velocity-0 note-ons, so both forms above note 127 are
        // dropped.
        if ((message.isNoteOn(false) || message.isNoteOff(true)) && message.getNoteNumber() > kHighestNote)
            continue;

        destination.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition);
    }
}

// Each controller message first completes any pending learn, then drives the parameter mapped to
// its controller number.
void KV41Processor::applyMidiLearn(const juce::MidiBuffer& midi)
{
    const auto& parameters = getParameters();

    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0xb0)
            continue;

        const int controller = metadata.data[1];
        const int value = metadata.data[2];

        // The first controller after a learn request is handed to the editor; the learned parameter goes last, since
        // the editor takes it first.
        const int pending = midiLearn.pendingLearnParameter.load();
        if (pending >= 0)
        {
            midiLearn.learnedController.store(controller);
            midiLearn.learnedParameter.store(pending);
            midiLearn.pendingLearnParameter.store(-1);
        }

        // Guards the index into parameterOfCc; a pending learn has already taken the controller
        // number above, whatever its value.
        if (controller > kHighestController)
            continue;

        // An index of -1, or one outside the parameter list, means the controller is unmapped.
        const int index = midiLearn.parameterOfCc[(size_t)controller].load();
        if (index >= 0 && index < parameters.size())
            if (auto* parameter = parameters[index])
                parameter->setValueNotifyingHost(
                    juce::jlimit(0.0f, 1.0f, static_cast<float>(value) * kControllerScale));
    }
}

void KV41Processor::updateTempo()
{
    double bpm = kDefaultTempoBpm;

    if (auto* currentPlayHead = getPlayHead())
        if (const auto position = currentPlayHead->getPosition())
            if (const auto hostBpmValue = position->getBpm())
                if (*hostBpmValue > 0.0)
                    bpm = *hostBpmValue;

    hostBpm = bpm;
    echo.setTempo(bpm);
}

void KV41Processor::renderInChunks(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples)
{
    const int numChannels = getTotalNumOutputChannels();
    // The smallest of the prepared size and the three work buffers, so no piece overruns any of
    // them.
    const int capacity = std::min(
        {blockSize, organBuffer.getNumSamples(), stringsBuffer.getNumSamples(), scratchBuffer.getNumSamples()});

    // Stereo output that fits renders straight into the host buffer.
    if (numChannels == 2 && numSamples <= capacity)
    {
        renderBlock(buffer, midi, numSamples);
        return;
    }

    // renderBlock always writes two channels, so mono output renders into the stereo scratch
    // buffer and copies channel 0 over.
    if (numSamples <= capacity)
    {
        scratchBuffer.clear();
        renderBlock(scratchBuffer, midi, numSamples);
        orvane::copyFirstChannel(buffer, scratchBuffer, numSamples);
        return;
    }

    // A capacity of 0 would make the loop below step by nothing and never end.
    if (capacity <= 0)
        return;

    // A block larger than the prepared size: render it in pieces the work buffers hold, each with its own MIDI.
    for (int start = 0; start < numSamples; start += capacity)
    {
        // Example: a capacity of 512 and a block of 1200 give pieces at 0, 512 and 1024, the last
        // 176 samples long and flagged as last.
        const int length = std::min(capacity, numSamples - start);
        const bool last = start + length >= numSamples;

        chunkMidi.clear();
        for (const auto metadata : midi)
        {
            // Positions are clamped into the block. Events past a piece's end land only in the
            // last piece, at its final sample; the min keeps every offset inside its piece.
            const int position = juce::jlimit(0, numSamples - 1, metadata.samplePosition);
            if ((position >= start && position < start + length) || (last && position >= start + length))
                chunkMidi.addEvent(metadata.data, metadata.numBytes, std::min(position - start, length - 1));
        }

        scratchBuffer.clear();
        renderBlock(scratchBuffer, chunkMidi, length);

        // Only the host's output channels are copied; for mono that is channel 0 alone.
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.copyFrom(channel, start, scratchBuffer, channel, 0, length);
    }
}

// buffer needs at least two channels of numSamples. Voices render into the mono organ and strings
// buffers; the ensemble mixes them to stereo, then the post filter, volume, effects and limit run
// in place.
void KV41Processor::renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples)
{
    juce::ScopedNoDenormals noDenormals;

    voiceEngine.processBlock(organBuffer, stringsBuffer, midi, numSamples);

    // Recomputed every block, so mod-wheel movement changes the tone without a parameter change.
    ensemble.setTone(tone->getValue() + modWheelTone->getValue() * voiceEngine.getModWheel());

    juce::dsp::AudioBlock<float> organBlock(organBuffer);
    juce::dsp::AudioBlock<float> stringsBlock(stringsBuffer);
    juce::dsp::AudioBlock<float> outputBlock(buffer);
    // Sub-blocks keep the ensemble to the samples of this call; the output is limited to its first
    // two channels.
    ensemble.process(organBlock.getSingleChannelBlock(0).getSubBlock(0, (size_t)numSamples),
                     stringsBlock.getSingleChannelBlock(0).getSubBlock(0, (size_t)numSamples),
                     outputBlock.getSubsetChannelBlock(0, 2));

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);

    for (int i = 0; i < numSamples; ++i)
    {
        // Channel indices 0 and 1 keep separate filter state for left and right.
        left[i] = postFilter.processSample(left[i], 0);
        right[i] = postFilter.processSample(right[i], 1);
    }

    auto& volumeRamp = volume->getValueRamp();
    for (int i = 0; i < numSamples; ++i)
    {
        // The ramp advances once per sample and both channels share that value. The gain is its
        // square, so 0.5 gives 0.25.
        const float v = volumeRamp.getNext();
        left[i] *= v * v;
        right[i] *= v * v;
    }

    // The requested order is read once per block; a relaxed load is enough because only the packed
    // value is used.
    const auto requestedOrder = unpackEffectOrder(pendingEffectOrder.load(std::memory_order_relaxed));

    for (int done = 0; done < numSamples;)
    {
        // The block is walked in runs whose lengths nextRun chooses from the requested order and
        // the samples left. Each run passes through the effects and the fade gain, then the fade
        // advances by that length.
        const int length = effectOrderFade.nextRun(requestedOrder, numSamples - done);
        runEffects(left + done, right + done, length);
        effectOrderFade.applyGain(left + done, right + done, length);
        effectOrderFade.advance(length);
        done += length;
    }

    // Kept in step with the fade's order once the block is done.
    effectOrder = effectOrderFade.getOrder();

    // The limit comes after every effect, so feedback or drive cannot push samples past it.
    limitOutput(left, right, numSamples);
}

void KV41Processor::runEffects(float* left, float* right, int numSamples) noexcept
{
    // Units run in the fade's current order; an id matching none of the four cases passes the
    // signal through unchanged.
    for (const int unit : effectOrderFade.getOrder())
    {
        effectOrderFade.applyGain(left, right, numSamples); // the unit's input, while the order changes

        switch (unit)
        {
            case echoUnit:
                echo.process(left, right, numSamples, echoMix->getValueRamp(), echoEnable->getValueRamp());
                break;
            case driveUnit:
                drive.process(left, right, numSamples, driveMix->getValueRamp(), driveEnable->getValueRamp());
                break;
            case phaserUnit:
                phaser.process(left, right, numSamples, phaserMix->getValueRamp(), phaserEnable->getValueRamp());
                break;
            case springUnit:
                spring.process(left, right, numSamples, springMix->getValueRamp(), springEnable->getValueRamp());
                break;
            default:
                break;
        }
    }
}

void KV41Processor::limitOutput(float* left, float* right, int numSamples) noexcept
{
    // A NaN would pass a plain clamp and poison the host's mix: it leaves as silence.
    auto limit = [](float x) { return std::isnan(x) ? 0.0f : juce::jlimit(-kOutputLimit, kOutputLimit, x); };

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = limit(left[i]);
        right[i] = limit(right[i]);
    }
}

// Called from prepareToPlay and, whenever parametersChanged was raised, from processBlock on the
// audio thread. It reads every parameter and sets engine rows, ramp targets and unit settings.
void KV41Processor::updateEngineParameters()
{
    // Generator rows and voicing.
    voiceEngine.setRow(kRowVelocity, velocity->getValue());

    const float organVolumeValue = organVolume->getValue();
    // Squared organ volume times 0.8: 1.0 gives 0.8 and 0.5 gives 0.2.
    voiceEngine.organGain.setTarget(static_cast<float>(organVolumeValue * organVolumeValue * kOrganVolumeScale));
    voiceEngine.organVoiceAGain.setTarget(isOn(organI) ? 1.0f : 0.0f);
    voiceEngine.organVoiceBGain.setTarget(isOn(organII) ? 1.0f : 0.0f);

    // Bias tilts the footages: above the centre the low ones fall, below it the high ones.
    const float biasValue = bias->getValue();
    // Worked tilt: bias 0.75 gives u = 0.25 and b8, b4, b2, b1 = 0.78, 0.87, 0.93, 1. Bias 0.25
    // mirrors it as 1, 0.93, 0.87, 0.78. Bias 0.5 leaves all at 1.
    const float u = biasValue - 0.5f;
    const bool upper = biasValue > 0.5f;
    const float b8 = upper ? 1.0f - kBias8 * u : 1.0f;
    const float b4 = upper ? 1.0f - kBias4 * u : 1.0f + kBias2 * u;
    const float b2 = upper ? 1.0f - kBias2 * u : 1.0f + kBias4 * u;
    const float b1 = upper ? 1.0f : 1.0f + kBias8 * u;
    // Strings tilt the same way: bias 1.0 gives s8 = 1 - 0.8 × 0.5 = 0.6, and bias 0 gives s4 =
    // 0.6.
    const float s8 = upper ? 1.0f - kBiasStrings * u : 1.0f;
    const float s4 = upper ? 1.0f : 1.0f + kBiasStrings * u;

    voiceEngine.footageRamps[0].setTarget(organ8->getValue() * b8 * kOrgan8Scale);
    voiceEngine.footageRamps[1].setTarget(organ4->getValue() * b4 * kOrgan4Scale);
    voiceEngine.footageRamps[2].setTarget(organ2->getValue() * b2 * kOrgan2Scale);
    voiceEngine.footageRamps[3].setTarget(organ1->getValue() * b1 * kOrgan1Scale);

    const float stringsVolumeValue = stringsVolume->getValue();
    voiceEngine.stringsGain.setTarget(stringsVolumeValue * stringsVolumeValue);
    // An off switch zeroes the gain whatever the bias.
    voiceEngine.strings8Gain.setTarget((isOn(strings8) ? 1.0f : 0.0f) * s8);
    voiceEngine.strings4Gain.setTarget((isOn(strings4) ? 1.0f : 0.0f) * s4);

    // Envelopes.
    voiceEngine.setRow(kRowMode, static_cast<float>(envelopeMode->getIndex()));
    voiceEngine.setRow(kRowPolyAttack, polyAttack->getValue() * kPolyAttackMs);
    const float releaseValue = release->getValue();
    // Example: release 0.5 gives 0.25 × 4985 + 15 = 1261.25 ms for poly, and 0.25 × 4999 + 1 =
    // 1250.75 ms for strings below.
    voiceEngine.setRow(kRowPolyRelease, releaseValue * releaseValue * kPolyReleaseSpanMs + kPolyReleaseMinMs);
    const float stringsAttackValue = stringsAttack->getValue();
    voiceEngine.setRow(kRowStringAttack, stringsAttackValue * stringsAttackValue * kStringsSpanMs + kStringsMinMs);
    voiceEngine.setRow(kRowStringRelease, releaseValue * releaseValue * kStringsSpanMs + kStringsMinMs);
    voiceEngine.setRow(kRowKillRelease, kKillReleaseMs);

    // Vibrato: active while either amount is above 0; the LFO's depth follows the wheel and the depth amount.
    auto applyVibratoRule = [this]
    {
        // Called twice below, after each amount is set, so the last call sees both new amounts.
        const bool wanted = voiceEngine.baseVibratoDepth > 0.0f || voiceEngine.modWheelVibratoAmount > 0.0f;
        voiceEngine.setVibratoEnabled(wanted);
    };

    voiceEngine.vibratoLfo.setFrequency(static_cast<double>(vibratoRate->getStoredValue()));
    // The depth parameter 0..1 is scaled by the engine's depth limit.
    voiceEngine.baseVibratoDepth = vibratoDepth->getValue() * voiceEngine.getVibratoDepthLimit();
    applyVibratoRule();
    // Wheel amount times wheel position plus base depth, clamped to 0..limit.
    voiceEngine.vibratoLfo.setDepth(
        juce::jlimit(0.0f, voiceEngine.getVibratoDepthLimit(),
                     voiceEngine.modWheelVibratoAmount * voiceEngine.getModWheel() + voiceEngine.baseVibratoDepth));
    // The delay parameter 0..1 maps onto 0..5 seconds.
    voiceEngine.setVibratoDelay(static_cast<double>(vibratoDelayTime->getValue() * kVibratoDelaySpanSeconds));

    const int wave = vibratoWave->getIndex();
    // An index outside the table leaves the waveform unchanged.
    if (wave >= 0 && wave < static_cast<int>(std::size(kVibratoWaveforms)))
        voiceEngine.vibratoLfo.setWaveform(kVibratoWaveforms[wave]);

    // Per-pitch-class tuning into all three sections.
    auto& generator = voiceEngine.getGenerator();
    for (int key = 0; key < kNumKeyTunings; ++key)
    {
        const float cents = KV41ParameterFormats::keyTuningCents(keyTunings[(size_t)key]->getValue());
        // The double modulo keeps a negative difference in range. With kNumKeyTunings at 12, for
        // instance, key 0 maps to oscillator 7, key 7 to 0 and key 8 to 11.
        const int oscillator = ((kCOscillator - key) % kNumKeyTunings + kNumKeyTunings) % kNumKeyTunings;

        for (int s = 0; s < DivideDownGenerator::kNumSections; ++s)
        {
            auto& section = generator.getSection(s);
            section.setBaseCents(oscillator, cents);
            section.setCents(oscillator, cents);
        }
    }

    // Master tune and drift apply to the whole generator, not per key.
    voiceEngine.setRow(kRowMaster, KV41ParameterFormats::masterTuneHz(masterTune->getValue()));
    voiceEngine.setDriftAmount(driftAmount->getValue());
    voiceEngine.setDriftRate(driftRate->getStoredValue());

    voiceEngine.modWheelVibratoAmount = modWheelVibrato->getValue() * voiceEngine.getVibratoDepthLimit();
    applyVibratoRule();

    // The switch shifts the engine by an octave (12 semitones) or not at all.
    voiceEngine.setTranspose(isOn(transpose) ? kTransposeSemitones : 0);

    // Ensemble.
    ensemble.setMode(isOn(ensembleMode));
    ensemble.setOrganEnsemble(isOn(organEnsemble));
    ensemble.setStringsEnsemble(isOn(stringsEnsemble));
    // Set here too, so the tone is current even before the next renderBlock updates it.
    ensemble.setTone(tone->getValue() + modWheelTone->getValue() * voiceEngine.getModWheel());
    ensemble.setStages(kBbdStages);
    ensemble.setLineVoicing(false);
    ensemble.setRate(KV41ParameterFormats::ensembleRateMultiplier(ensembleRate->getValue()));
    ensemble.setModeLevels(kModeILevel, kModeIILevel);
    ensemble.setInputLevel(kEnsembleInputLevel);
    // Pan parameters 0..1 map onto -1..1, with 0.5 giving 0.
    ensemble.setOrganPan(false, 2.0f * organPan->getValue() - 1.0f);
    ensemble.setStringsPan(false, 2.0f * stringsPan->getValue() - 1.0f);

    // Effect units.
    const float driveValue = driveAmount->getValue();
    // Drive is squared, so 0.5 gives 0.25.
    drive.setDrive(driveValue * driveValue);
    drive.setTone(driveTone->getValue());

    echo.setSync(isOn(echoSync));
    echo.setDelayRate(echoRate->getValue());
    const float echoFeedbackValue = echoFeedback->getValue();
    // Example: feedback 0.7 gives 0.49 × 1.15 = 0.5635, and 1.0 gives 1.15.
    echo.setFeedback(echoFeedbackValue * echoFeedbackValue * kEchoFeedbackScale);
    // The echo's input gate follows the enable switch as 0 or 1.
    echo.setInputGate(isOn(echoEnable) ? 1.0f : 0.0f);

    spring.setPreDelay(springPreDelay->getValue());
    spring.setTone(springTone->getValue());

    // Same law as kPhaserFeedbackSpan describes: 0.25 gives -0.495.
    phaser.setFeedback(phaserFeedback->getValue() * kPhaserFeedbackSpan + kPhaserFeedbackLowest);
    phaser.setRate(phaserRate->getStoredValue());

    // "Bypass" on (1) means the instrument runs.
    setBypassed(!isOn(bypass));
}
