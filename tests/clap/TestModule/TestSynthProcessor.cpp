/*
 * A small JUCE synth for the CLAP test module. It has three parameters (gain, wave choice, mute)
 * and a fixed voice array that MIDI note on and off play. processBlock records three things in a
 * fixed-capacity log, each with its sample position: parameter changes, transport changes and
 * every MIDI event. It then renders the voices. getStateInformation writes that log into the saved
 * state, so a host test can read back what reached the processor and when. setStateInformation can
 * hold the callback lock for a requested time, and TestEditor gives the gui extension a resizable,
 * fixed-aspect editor.
 */
#include "TestSynthProcessor.h"

#include <cmath>

namespace kav41claptest
{
namespace
{
constexpr int kEditorWidth = 400;
constexpr int kEditorHeight = 300;

// A resizable editor with a fixed aspect ratio, so every gui size call has something to answer. It also resizes
// itself when the wave parameter changes (by a fifth of its base size per step), as an editor with a size menu does.
class TestEditor : public juce::AudioProcessorEditor, private juce::AudioProcessorParameter::Listener
{
public:
    TestEditor(juce::AudioProcessor& owner, juce::AudioProcessorParameter& waveToFollow)
        : juce::AudioProcessorEditor(owner)
        , wave(waveToFollow)
    {
        // Limits run from half to twice the base size (200×150 to 800×600), with the aspect ratio
        // held at 4:3.
        setResizable(true, false);
        setResizeLimits(kEditorWidth / 2, kEditorHeight / 2, kEditorWidth * 2, kEditorHeight * 2);
        getConstrainer()->setFixedAspectRatio(static_cast<double>(kEditorWidth) / kEditorHeight);
        setSize(kEditorWidth, kEditorHeight);
        wave.addListener(this);
    }

    ~TestEditor() override { wave.removeListener(this); }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::darkslategrey); }

private:
    void parameterValueChanged(int, float newValue) override
    {
        // Changes arriving off the message thread, such as from audio processing, leave the size
        // alone.
        if (!juce::MessageManager::existsAndIsCurrentThread())
            return;
        // The three-choice parameter normalises to 0, 0.5 and 1, giving 0, 1 or 2 steps: 400×300,
        // 480×360 or 560×420.
        const int steps = juce::roundToInt(newValue * 2.0f);
        setSize(kEditorWidth + steps * kEditorWidth / 5, kEditorHeight + steps * kEditorHeight / 5);
    }

    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessorParameter& wave;
};
} // namespace

TestSynthProcessor::TestSynthProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    addParameter(gain = new juce::AudioParameterFloat(juce::ParameterID{"Gain", 1}, "Gain",
                                                      juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
    addParameter(wave = new juce::AudioParameterChoice(juce::ParameterID{"Wave", 1}, "Wave",
                                                       juce::StringArray{"Sine", "Square", "Saw"}, 0));
    addParameter(mute = new juce::AudioParameterBool(juce::ParameterID{"Mute", 1}, "Mute", false));
    // Reserved once here; log() stops appending at capacity, so processing never grows the vector.
    changeLog.reserve(kLogCapacity);

    const auto& list = getParameters();
    // Seeds the last-seen values with the starting ones, so the first block logs only real
    // changes.
    for (int i = 0; i < list.size(); ++i)
        lastSeen[static_cast<size_t>(i)] = list[i]->getValue();
}

void TestSynthProcessor::prepareToPlay(double sampleRate, int)
{
    sampleRateHz = sampleRate;
    reset();
}

void TestSynthProcessor::reset()
{
    // Frees every voice and empties the log, so each prepare starts from a clean log at sample 0.
    voices = {};
    samplesRendered = 0;
    changeLog.clear();
}

bool TestSynthProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    // Only layouts with no input and a mono or stereo output are accepted.
    return layouts.getMainInputChannelSet().isDisabled() &&
           (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void TestSynthProcessor::log(const LogEntry& entry)
{
    // Entries past capacity are dropped rather than growing the vector.
    if (changeLog.size() < changeLog.capacity())
        changeLog.push_back(entry);
}

void TestSynthProcessor::handleMidi(const juce::MidiMessage& message)
{
    if (message.isNoteOn())
    {
        // A note-on takes the first free voice (key < 0); when every voice is busy, the note is
        // dropped.
        for (auto& voice : voices)
            if (voice.key < 0)
            {
                voice = {message.getNoteNumber(), message.getFloatVelocity(), 0.0};
                break;
            }
    }
    else if (message.isNoteOff())
    {
        // A note-off frees every voice holding that key.
        for (auto& voice : voices)
            if (voice.key == message.getNoteNumber())
                voice.key = -1;
    }
}

float TestSynthProcessor::renderVoice(Voice& voice, int waveIndex) const
{
    // Equal temperament around key 69 at 440 Hz: key 81 gives 880 Hz. The output uses the phase
    // from before the advance, and the advance wraps into [0, 1); at 440 Hz and 48 kHz each sample
    // adds about 0.00917.
    const double frequencyHz = 440.0 * std::pow(2.0, (voice.key - 69) / 12.0);
    const double phase = voice.phase;
    voice.phase += frequencyHz / sampleRateHz;
    voice.phase -= std::floor(voice.phase);

    switch (waveIndex)
    {
        case 1:
            // Square: +velocity for the first half of the cycle, -velocity for the second.
            return phase < 0.5 ? voice.velocity : -voice.velocity;
        case 2:
            // Saw ramps from -velocity to +velocity over each cycle.
            return voice.velocity * static_cast<float>(2.0 * phase - 1.0);
        default:
            return voice.velocity * static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * phase));
    }
}

void TestSynthProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto& list = getParameters();
    for (int i = 0; i < list.size(); ++i)
    {
        const float value = list[i]->getValue();
        // Any change in a normalised value logs kind 0, with the parameter index and new value, at
        // the block's first sample.
        if (value != lastSeen[static_cast<size_t>(i)])
        {
            lastSeen[static_cast<size_t>(i)] = value;
            log({samplesRendered, 0, i, value, {}});
        }
    }

    // The host's transport as the play head reports it, logged when it changes.
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            // A missing tempo reads as 0 and a missing position as -1. Only a change in tempo or
            // play state logs kind 2; a moving ppq alone does not.
            const auto bpm = position->getBpm().orFallback(0.0);
            const auto ppq = position->getPpqPosition().orFallback(-1.0);
            const bool playing = position->getIsPlaying();
            if (bpm != lastBpm || playing != lastPlaying)
                log({samplesRendered, 2, playing ? 1 : 0, static_cast<float>(bpm), {}, ppq});
            lastBpm = bpm;
            lastPlaying = playing;
        }
    }

    const int waveIndex = wave->getIndex();
    const float level = mute->get() ? 0.0f : gain->get();
    auto* left = buffer.getWritePointer(0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;

    // Logged at the position the host's event was given, so positions outside the block show in the log.
    for (const auto metadata : midi)
    {
        const auto* raw = metadata.data;
        // Messages shorter than three bytes are padded with zeros.
        const auto byte = [&](int i) { return i < metadata.numBytes ? raw[i] : std::uint8_t{}; };
        log({samplesRendered + metadata.samplePosition, 1, 0, 0.0f, {byte(0), byte(1), byte(2)}});
    }

    auto event = midi.cbegin();

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        // An event at position p takes effect before sample p renders; events sharing a position
        // apply in buffer order.
        for (; event != midi.cend() && (*event).samplePosition <= n; ++event)
            handleMidi((*event).getMessage());

        float sum = 0.0f;
        for (auto& voice : voices)
            if (voice.key >= 0)
                sum += renderVoice(voice, waveIndex);

        // The right channel gets half the left's value, so a test can tell the two channels apart.
        left[n] = level * sum;
        if (right != nullptr)
            right[n] = 0.5f * level * sum;
    }

    // Any channels beyond the first two are silenced.
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear(ch, 0, buffer.getNumSamples());

    // A running sample counter that gives log positions across blocks; reset() sets it back to
    // zero.
    samplesRendered += buffer.getNumSamples();
}

juce::AudioProcessorEditor* TestSynthProcessor::createEditor()
{
    return new TestEditor(*this, *wave);
}

void TestSynthProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    juce::XmlElement state("ClapTestSynth");
    state.setAttribute("Gain", gain->get());
    state.setAttribute("Wave", wave->getIndex());
    state.setAttribute("Mute", mute->get() ? 1 : 0);

    auto* logElement = state.createNewChildElement("Log");
    for (const auto& entry : changeLog)
    {
        // Kind 0 is written as Param, 1 as Midi and anything else as Transport.
        auto* e = logElement->createNewChildElement(entry.kind == 0 ? "Param" : entry.kind == 1 ? "Midi" : "Transport");
        e->setAttribute("sample", juce::String(entry.sample));
        if (entry.kind == 2)
        {
            e->setAttribute("bpm", entry.value);
            e->setAttribute("ppq", entry.ppq);
            e->setAttribute("playing", entry.index);
        }
        else if (entry.kind == 0)
        {
            e->setAttribute("index", entry.index);
            e->setAttribute("value", entry.value);
        }
        else
        {
            // The three MIDI bytes as hex with no separators.
            e->setAttribute("bytes", juce::String::toHexString(entry.bytes.data(), 3, 0));
        }
    }

    copyXmlToBinary(state, destination);
}

void TestSynthProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto state = getXmlFromBinary(data, sizeInBytes);
    // Unreadable data or another tag leaves the state as it was.
    if (state == nullptr || !state->hasTagName("ClapTestSynth"))
        return;

    // Restores hold the callback lock, as the product's do; "HoldMs" keeps it that long, so that a host test can
    // process blocks while a restore is running.
    suspendProcessing(true);
    {
        const juce::ScopedLock lock(getCallbackLock());
        *gain = static_cast<float>(state->getDoubleAttribute("Gain", 0.5));
        *wave = juce::jlimit(0, 2, state->getIntAttribute("Wave", 0));
        *mute = state->getIntAttribute("Mute", 0) != 0;
        // HoldMs defaults to 0, so a normal restore does not wait.
        juce::Thread::sleep(state->getIntAttribute("HoldMs", 0));
    }
    suspendProcessing(false);
}
} // namespace kav41claptest

// The factory that JUCE's plug-in wrapper calls to make each instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new kav41claptest::TestSynthProcessor();
}
