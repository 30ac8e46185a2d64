/*
 * Wraps a JUCE AudioProcessor as a CLAP plug-in. The clap_plugin_t and the extension tables hold
 * captureless lambdas that recover the adapter from plugin_data and forward to a member function
 * through call, with a fallback return value. init maps each processor parameter to a stable
 * hashed id, and activate sizes the scratch buffer and MIDI reserve; startProcessing must follow
 * both before process will render. process splits each host block into chunks at parameter changes
 * and when the MIDI reserve fills, and feeds processBlock. Processor-side parameter changes go
 * through a FIFO to the host's output events, while the editor embeds in an X11 window and runs
 * JUCE's message loop from host timer and fd callbacks.
 */
#include "plugin/clap/ClapProcessorAdapter.h"

#include <algorithm>
#include <cstring>

namespace juce
{
// JUCE's Linux run loop: the host's main thread drives it while the editor is open.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);

// Declared to reach JUCE's Linux event loop: getRegisteredFds lists the descriptors JUCE watches
// so they can be handed to the host, and invokeEventLoopCallbackForFd runs JUCE's handler once the
// host reports that descriptor ready.
struct LinuxEventLoopInternal
{
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void fdCallbacksChanged() = 0;
    };

    static void registerLinuxEventLoopListener(Listener&);
    static void deregisterLinuxEventLoopListener(Listener&);
    static void invokeEventLoopCallbackForFd(int);
    static std::vector<int> getRegisteredFds();
};
} // namespace juce

namespace kav41clap
{
namespace
{
// 16 ms gives about 62 timer callbacks per second, and each one dispatches at most
// kMaxMessagesPerTimer messages.
constexpr std::uint32_t kGuiTimerMs = 16;           // message dispatch while the editor is open
// 64u << 20 is 67108864 bytes. loadState checks it before each chunk is appended, so an oversized
// stream fails without being fully read into memory.
constexpr std::uint64_t kMaxStateBytes = 64u << 20; // a larger state is refused, not read
// 65536 bytes requested per stream.read call; the host may return fewer.
constexpr std::uint32_t kStateReadChunk = 64u << 10;
constexpr int kMaxMessagesPerTimer = 256;

// MIDI reserve: a channel message takes its sample position (4 bytes), its size (2) and at most 3 data bytes. Room for
// two events per sample of the largest block, within limits; a chunk that fills it is rendered and the rest follows.
constexpr std::size_t kMidiBytesPerEvent = 9;
// Worked example: with maxFrames 512, 2 × 512 = 1024 is raised to 4096 events, which reserves 4096
// × 9 = 36864 bytes. With maxFrames 48000, 96000 is cut to 65536 events, or 589824 bytes.
constexpr std::uint32_t kMinMidiEvents = 4096;
constexpr std::uint32_t kMaxMidiEvents = 1u << 16;

// A stable host id from the parameter's identifier (FNV-1a), independent of the parameter's index.
clap_id hashId(const juce::String& identifier)
{
    // Hashes the UTF-8 bytes of the identifier, so the same identifier always yields the same id
    // whatever the parameter's position in the list.
    std::uint32_t hash = 2166136261u;
    for (auto* p = identifier.toRawUTF8(); *p != 0; ++p)
        hash = (hash ^ static_cast<std::uint8_t>(*p)) * 16777619u;
    // A hash equal to CLAP_INVALID_ID is moved down by one, so no parameter can receive the
    // sentinel the host treats as "no parameter".
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

// Parameters without an ID fall back to their name, truncated to 256 characters; two such
// parameters with equal names hash alike and are then separated by the collision loop in init.
juce::String identifierOf(juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(&parameter))
        return withId->getParameterID();
    return parameter.getName(256);
}

// Writes at most capacity bytes and then forces a terminator on the last byte, so the result is
// always null-terminated even when the text is truncated. A zero capacity writes nothing.
void copyText(char* destination, std::size_t capacity, const juce::String& text)
{
    if (capacity == 0)
        return;
    text.copyToUTF8(destination, capacity);
    destination[capacity - 1] = 0;
}

// Casts only when the host's declared event size covers the whole struct, so fields past a short
// event are never read; callers skip the event on nullptr.
template <typename Event> const Event* as(const clap_event_header_t& header)
{
    return header.size >= sizeof(Event) ? reinterpret_cast<const Event*>(&header) : nullptr;
}
} // namespace

// Fills the C plug-in struct the host calls into. plugin_data points back at this adapter so
// from() can recover it from the plug-in pointer alone.
ClapProcessorAdapter::ClapProcessorAdapter(const clap_host_t& hostToUse, const clap_plugin_descriptor_t& descriptor,
                                           std::unique_ptr<juce::AudioProcessor> processorToWrap)
    : host(hostToUse)
    , processor(std::move(processorToWrap))
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    // Every entry refuses a null plug-in pointer rather than following it.
    plugin.init = [](const clap_plugin_t* p) { return call(p, false, [](auto& self) { return self.init(); }); };
    // Deleting the adapter runs the destructor, which also closes the editor and deactivates, so
    // the host's destroy alone is enough to tear everything down.
    plugin.destroy = [](const clap_plugin_t* p)
    {
        if (auto* self = from(p))
            delete self;
    };
    plugin.activate = [](const clap_plugin_t* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
    { return call(p, false, [&](auto& self) { return self.activate(rate, minFrames, maxFrames); }); };
    plugin.deactivate = [](const clap_plugin_t* p) { call(p, [](auto& self) { self.deactivate(); }); };
    plugin.start_processing = [](const clap_plugin_t* p)
    { return call(p, false, [](auto& self) { return self.startProcessing(); }); };
    plugin.stop_processing = [](const clap_plugin_t* p) { call(p, [](auto& self) { self.stopProcessing(); }); };
    plugin.reset = [](const clap_plugin_t* p) { call(p, [](auto& self) { self.reset(); }); };
    // A null process structure returns an error without reaching the adapter.
    plugin.process = [](const clap_plugin_t* p, const clap_process_t* data) -> clap_process_status
    {
        return data != nullptr
                   ? call(p, clap_process_status{CLAP_PROCESS_ERROR}, [&](auto& self) { return self.process(*data); })
                   : CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = [](const clap_plugin_t* p, const char* id)
    { return call(p, static_cast<const void*>(nullptr), [&](auto& self) { return self.getExtension(id); }); };
    // Nothing in this adapter asks the host for a main-thread callback, so there is nothing to run
    // here.
    plugin.on_main_thread = [](const clap_plugin_t*) {};

    // The processor queries this adapter for the host transport, which process refreshes through
    // updatePosition each block.
    processor->setPlayHead(this);
    // Registers for parameter value and gesture notifications; those callbacks queue the outgoing
    // events sent back to the host.
    processor->addListener(this);
}

ClapProcessorAdapter::~ClapProcessorAdapter()
{
    // destroyGui runs first so the editor, which may refer to the processor, is gone before the
    // processor is released.
    destroyGui(); // the editor goes before the processor
    if (active)
        deactivate();
    processor->removeListener(this);
    processor->setPlayHead(nullptr);
    // Destroys the processor here in the destructor body, before any member of the adapter is
    // destroyed.
    processor.reset();
}

ClapProcessorAdapter* ClapProcessorAdapter::from(const clap_plugin_t* p)
{
    // plugin_data was set to this in the constructor; a null plug-in pointer yields nullptr.
    return p != nullptr ? static_cast<ClapProcessorAdapter*>(p->plugin_data) : nullptr;
}

bool ClapProcessorAdapter::isMainThread() const
{
    // Without the host's thread-check extension, both thread checks report true and do not block
    // any call.
    return hostThreadCheck == nullptr || hostThreadCheck->is_main_thread(&host);
}

bool ClapProcessorAdapter::isAudioThread() const
{
    return hostThreadCheck == nullptr || hostThreadCheck->is_audio_thread(&host);
}

// --------------------------------------------------------------------------------------------------------------------
// Lifecycle

bool ClapProcessorAdapter::init()
{
    // A second init on the same instance fails rather than building the parameter table twice.
    if (initialised)
        return false;

    // The host may leave get_extension null; every extension then counts as absent.
    auto extension = [this](const char* id)
    { return host.get_extension != nullptr ? host.get_extension(&host, id) : nullptr; };
    hostThreadCheck = static_cast<const clap_host_thread_check_t*>(extension(CLAP_EXT_THREAD_CHECK));
    if (hostThreadCheck != nullptr &&
        (hostThreadCheck->is_main_thread == nullptr || hostThreadCheck->is_audio_thread == nullptr))
        hostThreadCheck = nullptr; // an incomplete table counts as none
    // Each of these may be nullptr; every later use checks it, along with the function pointer it
    // calls.
    hostParams = static_cast<const clap_host_params_t*>(extension(CLAP_EXT_PARAMS));
    hostTimers = static_cast<const clap_host_timer_support_t*>(extension(CLAP_EXT_TIMER_SUPPORT));
    hostFds = static_cast<const clap_host_posix_fd_support_t*>(extension(CLAP_EXT_POSIX_FD_SUPPORT));
    hostGui = static_cast<const clap_host_gui_t*>(extension(CLAP_EXT_GUI));

    // Checked only after the thread-check table is fetched, since isMainThread depends on it.
    if (!isMainThread())
        return false;

    const auto& list = processor->getParameters();
    // idOfIndex follows the processor's parameter order, while parameters is re-sorted by id
    // below; both lists must stay the same length.
    idOfIndex.resize(static_cast<size_t>(list.size()));

    for (int i = 0; i < list.size(); ++i)
    {
        auto* parameter = list[i];
        clap_id id = hashId(identifierOf(*parameter));
        // Linear probing: a colliding id moves to id + 1, and the value just below CLAP_INVALID_ID
        // wraps to 0, so the sentinel is never chosen. Example: two identifiers hashing to 0x1234
        // get 0x1234 and 0x1235, in processor order.
        while (std::any_of(parameters.begin(), parameters.end(), [id](auto& p) { return p.id == id; }))
            id = id + 1 == CLAP_INVALID_ID ? 0 : id + 1; // resolve a hash collision deterministically

        // Only discrete or boolean parameters can be stepped; a step count outside 2..65535 makes
        // the parameter continuous (numSteps 0). A boolean reporting 2 steps maps to the host
        // range 0..1.
        const int steps = parameter->isDiscrete() || parameter->isBoolean() ? parameter->getNumSteps() : 0;
        parameters.push_back({id, parameter, steps > 1 && steps < 0x10000 ? steps : 0});
        idOfIndex[static_cast<size_t>(i)] = id;
    }

    // Sorting makes findParameter's binary search valid; host-facing order still comes from
    // idOfIndex.
    std::sort(parameters.begin(), parameters.end(), [](auto& a, auto& b) { return a.id < b.id; });
    initialised = true;
    return true;
}

bool ClapProcessorAdapter::activate(double sampleRate, std::uint32_t, std::uint32_t maxFrames)
{
    // The minimum frame count is ignored. maxFrames must lie in 1..1048576, and a NaN or
    // non-positive rate fails !(sampleRate > 0.0).
    if (!initialised || active || !isMainThread() || !(sampleRate > 0.0) || maxFrames == 0 || maxFrames > (1u << 20))
        return false;

    // process never hands processBlock more than this many frames per chunk, so the processor's
    // prepared size and the scratch buffer always cover a chunk.
    maxFramesPerBlock = maxFrames;
    // Two channels, used only when the host output port has a single channel.
    scratch.setSize(2, static_cast<int>(maxFrames));
    midiCapacityEvents = std::clamp(2 * maxFrames, kMinMidiEvents, kMaxMidiEvents);
    midi.clear();
    midiEvents = 0;
    // The byte reserve for the MIDI buffer; midiCapacityEvents is what process and addMidiEvent
    // check against.
    midi.ensureSize(midiCapacityEvents * kMidiBytesPerEvent);
    // Rate and block size are set before prepareToPlay so the processor sees consistent values
    // while preparing.
    processor->setRateAndBufferSizeDetails(sampleRate, static_cast<int>(maxFrames));
    processor->prepareToPlay(sampleRate, static_cast<int>(maxFrames));
    active = true;
    return true;
}

void ClapProcessorAdapter::deactivate()
{
    if (!active || !isMainThread())
        return;

    // Clears processing too, so a process call after deactivate returns an error even if
    // stop_processing was never called.
    processing = false;
    processor->releaseResources();
    active = false;
}

bool ClapProcessorAdapter::startProcessing()
{
    // Processing may start only after activate, and only from the host's audio thread.
    if (!active || !isAudioThread())
        return false;

    processing = true;
    return true;
}

void ClapProcessorAdapter::stopProcessing()
{
    processing = false;
}

void ClapProcessorAdapter::reset()
{
    // Before activate there is no prepared state to reset.
    if (!active)
        return;

    // Audio thread: a restore that holds the callback lock defers the reset to the next rendered block.
    const juce::ScopedTryLock callbackLock(processor->getCallbackLock());
    // If the lock is held elsewhere, resetPending makes the next rendered block call reset before
    // it renders.
    if (callbackLock.isLocked())
        processor->reset();
    else
        resetPending = true;
}

clap_process_status ClapProcessorAdapter::process(const clap_process_t& data)
{
    // Unstarted or stopped processing reports an error rather than producing audio.
    if (!processing)
        return CLAP_PROCESS_ERROR;

    const auto frames = data.frames_count;
    // Only the first output port is used; it needs a non-null 32-bit channel array and at least
    // one channel.
    const bool hasOutput = data.audio_outputs_count > 0 && data.audio_outputs != nullptr &&
                           data.audio_outputs[0].data32 != nullptr && data.audio_outputs[0].channel_count > 0;

    // A zero-frame call needs no output, so it can still deliver parameter events.
    if (frames > 0 && !hasOutput)
        return CLAP_PROCESS_ERROR;

    // While set, queueOutgoing skips request_flush, since the pushOutgoingEvents call at the end
    // of this block delivers queued events directly.
    insideProcess = true;
    const juce::ScopedNoDenormals noDenormals;
    updatePosition(data.transport);

    // State restores (host state, preset load, paste) hold the processor's callback lock, as JUCE's own wrappers
    // expect. The audio thread only tries it: while a restore holds it, the block is silent and its notes wait for the
    // next rendered block, so the audio thread never waits for the message thread. The suspended flag is read under
    // the lock, where it is written.
    const juce::ScopedTryLock callbackLock(processor->getCallbackLock());
    // Not rendering when a restore holds the lock or the processor is suspended; the block is then
    // filled with silence.
    const bool rendering = callbackLock.isLocked() && !processor->isSuspended();

    // The deferred reset runs under the callback lock, before this block renders.
    if (rendering && resetPending)
    {
        resetPending = false;
        processor->reset();
    }

    // eventIndex persists across chunks, so each event is handled once; an event that ends a chunk
    // is reconsidered at the start of the next.
    const auto numEvents = data.in_events != nullptr ? data.in_events->size(data.in_events) : 0u;
    std::uint32_t eventIndex = 0, position = 0;

    while (position < frames)
    {
        // Example: 1024 frames with maxFramesPerBlock 512 give chunks 0..512 and 512..1024, unless
        // events split them further.
        auto chunkEnd = std::min(frames, position + maxFramesPerBlock);

        for (; eventIndex < numEvents; ++eventIndex)
        {
            const auto* header = data.in_events->get(data.in_events, eventIndex);
            if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
                continue;

            // Late events play at the block's last sample, events out of time order at the earliest sample still open.
            const auto time = std::max(std::min(header->time, frames - 1), position);
            // Leaves eventIndex on this event so the next chunk picks it up.
            if (time >= chunkEnd)
                break;

            if (header->type == CLAP_EVENT_PARAM_VALUE)
            {
                // Example: a change at sample 100 while at position 0 renders 0..100; the next
                // chunk starts at 100, where time equals position, so the change applies before
                // that audio. When not rendering, no audio is produced, so the change applies at
                // once.
                if (time > position && rendering)
                {
                    chunkEnd = time; // render up to the change, then apply it
                    break;
                }
                // Audio-thread path: the value is set without notifying listeners.
                if (auto* event = as<clap_event_param_value_t>(*header))
                    applyParameterEvent(*event, false);
                continue;
            }

            if (!rendering)
            {
                // addMidiEvent drops the event once the reserve is full. Kept events stay in midi,
                // which only renderChunk clears, and play at offset 0.
                addMidiEvent(*header, 0); // kept for the next rendered block while there is room
                continue;
            }

            if (midiEvents == midiCapacityEvents)
            {
                // The event is retried in the next chunk once renderChunk empties the reserve.
                // position + 1 ensures at least one frame is rendered when the event sits at the
                // chunk start, so the loop always advances.
                chunkEnd = std::max(time, position + 1); // render what the reserve holds, then go on
                break;
            }

            // The offset is relative to the chunk, because processBlock sees each chunk as its own
            // buffer.
            addMidiEvent(*header, static_cast<int>(time - position));
        }

        if (rendering)
            renderChunk(data.audio_outputs[0], position, chunkEnd - position);
        else
            clearOutput(data.audio_outputs[0], position, chunkEnd - position);
        // The next chunk starts where this one ended, which is also where any splitting event
        // lies.
        position = chunkEnd;
    }

    // With no frames only the parameter changes count.
    for (; eventIndex < numEvents; ++eventIndex)
        if (const auto* header = data.in_events->get(data.in_events, eventIndex))
            if (header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE)
                if (auto* event = as<clap_event_param_value_t>(*header))
                    applyParameterEvent(*event, false);

    // Delivers parameter changes and gestures queued by the editor or processor during this block
    // or since the last flush.
    pushOutgoingEvents(data.out_events);
    insideProcess = false;
    return CLAP_PROCESS_CONTINUE;
}

// Renders one chunk straight into the host's buffers through a view offset by start, then empties
// the MIDI reserve so its events never play twice.
void ClapProcessorAdapter::renderChunk(const clap_audio_buffer_t& output, std::uint32_t start, std::uint32_t numFrames)
{
    const auto n = static_cast<int>(numFrames);

    // Stereo or wider: channels 0 and 1 are rendered in place, and any further channels are
    // zeroed.
    if (output.channel_count >= 2 && output.data32[0] != nullptr && output.data32[1] != nullptr)
    {
        float* channels[2] = {output.data32[0] + start, output.data32[1] + start};
        juce::AudioBuffer<float> view(channels, 2, n);
        processor->processBlock(view, midi);

        for (std::uint32_t ch = 2; ch < output.channel_count; ++ch)
            if (output.data32[ch] != nullptr)
                std::fill_n(output.data32[ch] + start, numFrames, 0.0f);
    }
    else if (output.data32[0] != nullptr)
    {
        // A mono port: the stereo render's left channel.
        juce::AudioBuffer<float> view(scratch.getArrayOfWritePointers(), 2, n);
        // Clears the scratch so the render starts from silence rather than the previous chunk's
        // samples.
        view.clear();
        processor->processBlock(view, midi);
        std::copy_n(view.getReadPointer(0), numFrames, output.data32[0] + start);
    }

    // Emptying the buffer and the count together restores the full reserve for the next chunk.
    midi.clear();
    midiEvents = 0;
}

// Zeroes every non-null channel of the chunk range, used while a restore holds the callback lock.
void ClapProcessorAdapter::clearOutput(const clap_audio_buffer_t& output, std::uint32_t start, std::uint32_t numFrames)
{
    for (std::uint32_t ch = 0; ch < output.channel_count; ++ch)
        if (output.data32[ch] != nullptr)
            std::fill_n(output.data32[ch] + start, numFrames, 0.0f);
}

// Counts only events that were actually added, so midiEvents never exceeds midiCapacityEvents.
// Returns false when the reserve is full or the event is unsupported.
bool ClapProcessorAdapter::addMidiEvent(const clap_event_header_t& header, int samplePosition)
{
    if (midiEvents == midiCapacityEvents || !appendMidiEvent(header, samplePosition))
        return false;

    ++midiEvents;
    return true;
}

bool ClapProcessorAdapter::appendMidiEvent(const clap_event_header_t& header, int samplePosition)
{
    switch (header.type)
    {
        case CLAP_EVENT_NOTE_ON:
        case CLAP_EVENT_NOTE_OFF:
        // A choke is sent as a note-off with the event's velocity.
        case CLAP_EVENT_NOTE_CHOKE:
        {
            const auto* note = as<clap_event_note_t>(header);
            // Key -1 is the wildcard; it and any other key outside 0..127 are dropped.
            if (note == nullptr || note->key < 0 || note->key > 127) // wildcard keys address no single note
                return false;

            // CLAP channels 0..15 become JUCE channels 1..16, and out-of-range values are clamped,
            // so -1 becomes channel 1.
            const int channel = juce::jlimit(0, 15, static_cast<int>(note->channel)) + 1;
            const auto velocity = static_cast<float>(juce::jlimit(0.0, 1.0, note->velocity));
            // Note-on velocity is raised to at least 1/127 (about 0.0079), since a MIDI note-on
            // with velocity 0 would be read as a note-off.
            const auto message = header.type == CLAP_EVENT_NOTE_ON
                                     ? juce::MidiMessage::noteOn(channel, note->key, std::max(velocity, 1.0f / 127.0f))
                                     : juce::MidiMessage::noteOff(channel, note->key, velocity);
            return midi.addEvent(message, samplePosition);
        }

        case CLAP_EVENT_MIDI:
        {
            const auto* event = as<clap_event_midi_t>(header);
            // Only channel-voice status bytes 0x80..0xEF pass; running-status data bytes and
            // system messages are refused.
            if (event == nullptr || event->data[0] < 0x80 || event->data[0] >= 0xf0)
                return false;

            // The length follows from the status byte, so 0xC0 (program change) takes 2 bytes and
            // 0x90 takes 3.
            const int length = juce::MidiMessage::getMessageLengthFromFirstByte(event->data[0]);
            return midi.addEvent(event->data, length, samplePosition);
        }

        default:
            return false;
    }
}

// The host's flush outside process: applies parameter values, telling listeners only when
// insideProcess is false, then hands queued outgoing events to the host.
void ClapProcessorAdapter::handleEvents(const clap_input_events_t* in, const clap_output_events_t* out)
{
    const auto numEvents = in != nullptr ? in->size(in) : 0u;

    for (std::uint32_t i = 0; i < numEvents; ++i)
        if (const auto* header = in->get(in, i))
            if (header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE)
                if (auto* event = as<clap_event_param_value_t>(*header))
                    applyParameterEvent(*event, !insideProcess);

    pushOutgoingEvents(out);
}

// --------------------------------------------------------------------------------------------------------------------
// Parameters

const ClapProcessorAdapter::HostParameter* ClapProcessorAdapter::findParameter(clap_id id) const
{
    // Binary search over parameters, which init sorted by id.
    auto it = std::lower_bound(parameters.begin(), parameters.end(), id, [](auto& p, clap_id v) { return p.id < v; });
    return it != parameters.end() && it->id == id ? &*it : nullptr;
}

double ClapProcessorAdapter::toHostValue(const HostParameter& p, float normalised)
{
    return p.numSteps > 0 ? std::round(normalised * (p.numSteps - 1)) : static_cast<double>(normalised);
}

// The reverse of toHostValue: host 2.6 with numSteps 5 rounds to 3, and 3 / 4 = 0.75. Results are
// clamped to 0..1, and NaN or infinity keeps the parameter's current value.
float ClapProcessorAdapter::toNormalised(const HostParameter& p, double hostValue)
{
    const double v = p.numSteps > 0 ? std::round(hostValue) / (p.numSteps - 1) : hostValue;
    return std::isfinite(v) ? static_cast<float>(juce::jlimit(0.0, 1.0, v)) : p.parameter->getValue();
}

// Unknown ids are ignored.
void ClapProcessorAdapter::applyParameterEvent(const clap_event_param_value_t& event, bool notifyListeners)
{
    const auto* p = findParameter(event.param_id);
    if (p == nullptr)
        return;

    const auto value = toNormalised(*p, event.value);
    p->parameter->setValue(value);

    // Listeners (the editor) are told from the main thread only; the audio thread just sets the value. The host's
    // own change is not echoed back to it. (A member, not a thread_local: the first touch of a module's
    // thread_local on a new thread allocates.)
    if (notifyListeners)
    {
        // Sending to listeners also reaches this adapter's audioProcessorParameterChanged, which
        // skips this index so the host's own value is not queued back to it.
        echoSuppressedIndex = p->parameter->getParameterIndex();
        p->parameter->sendValueChangedMessageToListeners(value);
        echoSuppressedIndex = -1;
    }
}

bool ClapProcessorAdapter::getParameterInfo(std::uint32_t index, clap_param_info_t& info) const
{
    // Bounds the index against parameters, which init sized the same as idOfIndex.
    if (index >= parameters.size())
        return false;

    // Host order follows the processor's parameter order.
    auto* parameter = processor->getParameters()[static_cast<int>(index)];
    // The processor's parameter at this index supplies name and default, and its mapped id
    // supplies the stepping.
    const auto* p = findParameter(idOfIndex[index]);
    if (parameter == nullptr || p == nullptr)
        return false;

    std::memset(&info, 0, sizeof(info));
    info.id = p->id;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    // Boolean parameters are stepped only; other stepped parameters are also enumerations, whose
    // values the host shows as text.
    if (p->numSteps > 0)
        info.flags |= CLAP_PARAM_IS_STEPPED | (parameter->isBoolean() ? 0u : CLAP_PARAM_IS_ENUM);
    info.cookie = nullptr;
    // The name is limited to one less than CLAP_NAME_SIZE characters, and copyText then bounds it
    // to the field.
    copyText(info.name, sizeof(info.name), parameter->getName(static_cast<int>(CLAP_NAME_SIZE - 1)));
    copyText(info.module, sizeof(info.module), {});
    info.min_value = 0.0;
    // Example: numSteps 5 gives a host range 0..4; continuous parameters use 0..1.
    info.max_value = p->numSteps > 0 ? p->numSteps - 1 : 1.0;
    info.default_value = toHostValue(*p, parameter->getDefaultValue());
    return true;
}

bool ClapProcessorAdapter::valueToText(clap_id id, double value, char* buffer, std::uint32_t capacity) const
{
    const auto* p = findParameter(id);
    if (p == nullptr || buffer == nullptr || capacity == 0)
        return false;

    // capacity - 1 leaves room for the terminator; the label appended below can push past it, and
    // copyText then truncates.
    auto text = p->parameter->getText(toNormalised(*p, value), static_cast<int>(capacity) - 1);
    const auto label = p->parameter->getLabel();
    if (label.isNotEmpty())
        text << " " << label;

    copyText(buffer, capacity, text);
    return true;
}

bool ClapProcessorAdapter::textToValue(clap_id id, const char* text, double& value) const
{
    const auto* p = findParameter(id);
    if (p == nullptr || text == nullptr)
        return false;

    // The parameter's parsed normalised value is converted to host units, rounded to a step for
    // stepped parameters.
    value = toHostValue(*p, p->parameter->getValueForText(juce::String::fromUTF8(text)));
    return true;
}

void ClapProcessorAdapter::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    // An index equal to echoSuppressedIndex is the host's own change being echoed back, so it is
    // not queued.
    if (index != echoSuppressedIndex.load())
        queueOutgoing(index, CLAP_EVENT_PARAM_VALUE, newValue);
}

void ClapProcessorAdapter::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    // Gesture events carry no value; the 0.0 is only a placeholder through queueOutgoing.
    queueOutgoing(index, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0.0);
}

void ClapProcessorAdapter::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    queueOutgoing(index, CLAP_EVENT_PARAM_GESTURE_END, 0.0);
}

void ClapProcessorAdapter::queueOutgoing(int parameterIndex, std::uint16_t type, double value)
{
    // Indices outside the processor's parameter list are ignored.
    if (parameterIndex < 0 || parameterIndex >= static_cast<int>(idOfIndex.size()))
        return;

    const auto id = idOfIndex[static_cast<size_t>(parameterIndex)];
    const auto* p = findParameter(id);
    // Values go to host units, such as step numbers, to match what get_value reports.
    const auto hostValue = p != nullptr ? toHostValue(*p, static_cast<float>(value)) : value;

    {
        // Changes can come from the message thread and (MIDI learn) the audio thread at once.
        const juce::SpinLock::ScopedLockType lock(outgoingWriteLock);
        // When the FIFO is full, blockSize1 is 0 and the event is dropped.
        const auto scope = outgoingFifo.write(1);
        if (scope.blockSize1 > 0)
            outgoing[static_cast<size_t>(scope.startIndex1)] = {id, type, hostValue};
    }

    // Outside processing the host collects the events through flush.
    if (!insideProcess && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush(&host);
}

// Reads every ready entry in up to two ranges, since the FIFO may wrap. The read is consumed even
// when the host gave no output queue, so those events are discarded, not kept.
void ClapProcessorAdapter::pushOutgoingEvents(const clap_output_events_t* out)
{
    const auto scope = outgoingFifo.read(outgoingFifo.getNumReady());

    auto push = [&](int start, int count)
    {
        for (int i = start; i < start + count; ++i)
        {
            const auto& e = outgoing[static_cast<size_t>(i)];
            if (out == nullptr || out->try_push == nullptr)
                continue;

            if (e.type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value_t event{};
                // The header holds its size, time 0 (block start), the core space, the type and no
                // flags.
                event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                event.param_id = e.id;
                // -1 for note id, port, channel and key means the value applies to the parameter
                // as a whole, not to one note.
                event.note_id = -1;
                event.port_index = event.channel = event.key = -1;
                event.value = e.value;
                out->try_push(out, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event{};
                event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0};
                event.param_id = e.id;
                out->try_push(out, &event.header);
            }
        }
    };

    push(scope.startIndex1, scope.blockSize1);
    push(scope.startIndex2, scope.blockSize2);
}

// --------------------------------------------------------------------------------------------------------------------
// Transport

void ClapProcessorAdapter::updatePosition(const clap_event_transport_t* transport)
{
    // Cleared every block so fields the host stops flagging do not keep stale values.
    playPosition = {};
    if (transport == nullptr)
        return;

    if ((transport->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && transport->tempo > 0.0)
        playPosition.setBpm(transport->tempo);

    if ((transport->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && transport->tsig_denom > 0)
        playPosition.setTimeSignature(juce::AudioPlayHead::TimeSignature{static_cast<int>(transport->tsig_num),
                                                                         static_cast<int>(transport->tsig_denom)});

    if ((transport->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        // CLAP beat and second positions are fixed-point integers; dividing by the factor gives
        // quarter notes and seconds.
        playPosition.setPpqPosition(static_cast<double>(transport->song_pos_beats) / CLAP_BEATTIME_FACTOR);
        playPosition.setPpqPositionOfLastBarStart(static_cast<double>(transport->bar_start) / CLAP_BEATTIME_FACTOR);
        playPosition.setBarCount(transport->bar_number);
    }

    if ((transport->flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
        playPosition.setTimeInSeconds(static_cast<double>(transport->song_pos_seconds) / CLAP_SECTIME_FACTOR);

    playPosition.setIsPlaying((transport->flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    playPosition.setIsRecording((transport->flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    playPosition.setIsLooping((transport->flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
}

// --------------------------------------------------------------------------------------------------------------------
// State: the host's streams may move fewer bytes per call than asked, so both directions loop.

bool ClapProcessorAdapter::saveState(const clap_ostream_t& stream)
{
    // Saving must happen on the main thread with a writable stream.
    if (!isMainThread() || stream.write == nullptr)
        return false;

    juce::MemoryBlock state;
    processor->getStateInformation(state);

    auto* data = static_cast<const char*>(state.getData());
    std::uint64_t remaining = state.getSize();

    while (remaining > 0)
    {
        const auto written = stream.write(&stream, data, remaining);
        // A zero, negative or over-long write count stops the save as failed; the loop otherwise
        // resends whatever remains.
        if (written <= 0 || static_cast<std::uint64_t>(written) > remaining)
            return false;

        data += written;
        remaining -= static_cast<std::uint64_t>(written);
    }

    return true;
}

bool ClapProcessorAdapter::loadState(const clap_istream_t& stream)
{
    if (!isMainThread() || stream.read == nullptr)
        return false;

    juce::MemoryOutputStream state;
    std::vector<char> chunk(kStateReadChunk);

    for (;;)
    {
        const auto read = stream.read(&stream, chunk.data(), chunk.size());
        // Negative is an error and more than requested breaks the stream contract; both abort
        // before anything is applied.
        if (read < 0 || static_cast<std::uint64_t>(read) > chunk.size())
            return false;
        // A read of 0 marks the end of the stream.
        if (read == 0)
            break;
        if (state.getDataSize() + static_cast<std::uint64_t>(read) > kMaxStateBytes)
            return false;

        state.write(chunk.data(), static_cast<size_t>(read));
    }

    // An empty stream is refused and the processor's state is left as it was.
    if (state.getDataSize() == 0)
        return false;

    // The 64 MiB cap keeps the size within int range for this call.
    processor->setStateInformation(state.getData(), static_cast<int>(state.getDataSize()));
    return true;
}

// --------------------------------------------------------------------------------------------------------------------
// Editor: X11 embedding; JUCE's message loop runs on the host's main thread through its timer and fd callbacks.

bool ClapProcessorAdapter::createGui(const char* api, bool isFloating)
{
    // Only an embedded X11 editor is offered, and only one per instance.
    if (!isMainThread() || editor != nullptr || api == nullptr || std::strcmp(api, CLAP_WINDOW_API_X11) != 0 ||
        isFloating || !processor->hasEditor())
        return false;

    // The adapter owns the editor; destroyGui tells the processor before deleting it.
    editor.reset(processor->createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    // Listening to the editor lets resizes it makes itself be forwarded to the host.
    editor->addComponentListener(this);
    startHostEventLoop();
    return true;
}

void ClapProcessorAdapter::destroyGui()
{
    if (editor == nullptr)
        return;

    // The event loop stops first, so no timer or fd callback dispatches JUCE messages while the
    // editor is being taken down.
    stopHostEventLoop();
    editor->removeComponentListener(this);
    editor->removeFromDesktop();
    processor->editorBeingDeleted(editor.get());
    editor.reset();
}

bool ClapProcessorAdapter::setGuiScale(double scale)
{
    // The scale must lie in (0, 8]; NaN fails !(scale > 0.0).
    if (editor == nullptr || !(scale > 0.0) || scale > 8.0)
        return false;

    guiScale = scale;
    editor->setScaleFactor(static_cast<float>(scale));
    return true;
}

bool ClapProcessorAdapter::getGuiSize(std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    // The host sees physical pixels: a 600×400 editor at scale 1.5 reports 900×600.
    width = static_cast<std::uint32_t>(juce::roundToInt(editor->getWidth() * guiScale));
    height = static_cast<std::uint32_t>(juce::roundToInt(editor->getHeight() * guiScale));
    return true;
}

bool ClapProcessorAdapter::getResizeHints(clap_gui_resize_hints_t& hints) const
{
    if (editor == nullptr)
        return false;

    const bool resizable = editor->isResizable();
    hints.can_resize_horizontally = resizable;
    hints.can_resize_vertically = resizable;

    const auto* constrainer = editor->getConstrainer();
    const double ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    hints.preserve_aspect_ratio = resizable && ratio > 0.0;
    // When the ratio is fixed, it is reported as the editor's current width:height.
    hints.aspect_ratio_width = hints.preserve_aspect_ratio ? static_cast<std::uint32_t>(editor->getWidth()) : 0;
    hints.aspect_ratio_height = hints.preserve_aspect_ratio ? static_cast<std::uint32_t>(editor->getHeight()) : 0;
    return true;
}

bool ClapProcessorAdapter::adjustGuiSize(std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr || !editor->isResizable())
        return false;

    // Host pixels go to editor units: 1000×700 at scale 2 becomes 500×350 before constraining.
    auto bounds = juce::Rectangle<int>(juce::roundToInt(width / guiScale), juce::roundToInt(height / guiScale));

    if (auto* constrainer = editor->getConstrainer())
    {
        // The flags are the stretching top, left, bottom and right edges, so the top-left stays
        // put while width and height are adjusted within the constrainer's limits.
        constrainer->checkBounds(bounds, editor->getBounds().withZeroOrigin(), {}, false, false, true, true);
    }

    width = static_cast<std::uint32_t>(juce::roundToInt(bounds.getWidth() * guiScale));
    height = static_cast<std::uint32_t>(juce::roundToInt(bounds.getHeight() * guiScale));
    return true;
}

bool ClapProcessorAdapter::setGuiSize(std::uint32_t width, std::uint32_t height)
{
    if (editor == nullptr || !isMainThread() || width == 0 || height == 0)
        return false;

    auto adjustedWidth = width, adjustedHeight = height;
    // A non-resizable editor accepts the request only if it matches the current scaled size
    // exactly.
    if (!adjustGuiSize(adjustedWidth, adjustedHeight))
        return getGuiSize(adjustedWidth, adjustedHeight) && adjustedWidth == width && adjustedHeight == height;

    // While set, componentMovedOrResized ignores the resize, so a host-driven size is not sent
    // back as a request_resize.
    const juce::ScopedValueSetter<bool> fromHost(resizingForHost, true);
    editor->setSize(juce::roundToInt(adjustedWidth / guiScale), juce::roundToInt(adjustedHeight / guiScale));
    return true;
}

bool ClapProcessorAdapter::setGuiParent(const clap_window_t& window)
{
    if (editor == nullptr || !isMainThread() || window.api == nullptr ||
        std::strcmp(window.api, CLAP_WINDOW_API_X11) != 0 || window.x11 == 0)
        return false;

    editor->setOpaque(true);
    // The host's X11 window id is passed to JUCE as the native parent handle.
    editor->addToDesktop(0, reinterpret_cast<void*>(window.x11));
    return true;
}

bool ClapProcessorAdapter::showGui(bool shouldBeVisible)
{
    if (editor == nullptr || !isMainThread())
        return false;

    editor->setVisible(shouldBeVisible);
    return true;
}

void ClapProcessorAdapter::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    // Only resizes the editor starts itself reach the host, and only on the main thread with
    // request_resize available.
    if (!wasResized || resizingForHost || &component != editor.get() || hostGui == nullptr ||
        hostGui->request_resize == nullptr || !isMainThread())
        return;

    // Editor units are scaled back to the host's physical pixels.
    hostGui->request_resize(&host, static_cast<std::uint32_t>(juce::roundToInt(component.getWidth() * guiScale)),
                            static_cast<std::uint32_t>(juce::roundToInt(component.getHeight() * guiScale)));
}

void ClapProcessorAdapter::startHostEventLoop()
{
    // The timer drives JUCE message dispatch on the host's main thread.
    if (hostTimers != nullptr && hostTimers->register_timer != nullptr)
        if (!hostTimers->register_timer(&host, kGuiTimerMs, &timerId))
            timerId = CLAP_INVALID_ID;

    // JUCE's descriptors are registered with the host for read and error readiness. Only those the
    // host accepts are remembered, so stopHostEventLoop unregisters exactly those.
    if (hostFds != nullptr && hostFds->register_fd != nullptr)
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (hostFds->register_fd(&host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
                registeredFds.push_back(fd);
}

void ClapProcessorAdapter::stopHostEventLoop()
{
    if (timerId != CLAP_INVALID_ID && hostTimers != nullptr && hostTimers->unregister_timer != nullptr)
        hostTimers->unregister_timer(&host, timerId);
    // Reset even when unregistering was impossible, so a stale id no longer matches in onTimer.
    timerId = CLAP_INVALID_ID;

    if (hostFds != nullptr && hostFds->unregister_fd != nullptr)
        for (int fd : registeredFds)
            hostFds->unregister_fd(&host, fd);
    registeredFds.clear();
}

void ClapProcessorAdapter::onTimer(clap_id id)
{
    // Callbacks for other timer ids or from other threads are ignored.
    if (id != timerId || !isMainThread())
        return;

    // Bounded, so a steady stream of messages cannot keep the host's main thread here.
    for (int i = 0; i < kMaxMessagesPerTimer && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

void ClapProcessorAdapter::onFd(int fd)
{
    // Only descriptors registered by startHostEventLoop are forwarded to JUCE.
    if (isMainThread() && std::find(registeredFds.begin(), registeredFds.end(), fd) != registeredFds.end())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
}

// --------------------------------------------------------------------------------------------------------------------
// Extension tables

const void* ClapProcessorAdapter::getExtension(const char* id) const
{
    // Function-local statics shared by every instance; entries that need per-instance state go
    // through the plug-in pointer.
    static const clap_plugin_audio_ports_t audioPorts{
        [](const clap_plugin_t*, bool isInput) -> std::uint32_t { return isInput ? 0 : 1; },
        [](const clap_plugin_t*, std::uint32_t index, bool isInput, clap_audio_port_info_t* info)
        {
            // The single output port is index 0; there are no input ports.
            if (isInput || index != 0 || info == nullptr)
                return false;

            std::memset(info, 0, sizeof(*info));
            info->id = 0;
            copyText(info->name, sizeof(info->name), "Output");
            info->flags = CLAP_AUDIO_PORT_IS_MAIN;
            // The port is always described as stereo; renderChunk still accepts a host buffer with
            // fewer or more channels.
            info->channel_count = 2;
            info->port_type = CLAP_PORT_STEREO;
            // No input exists, so there is no in-place pairing.
            info->in_place_pair = CLAP_INVALID_ID;
            return true;
        },
    };

    static const clap_plugin_note_ports_t notePorts{
        [](const clap_plugin_t*, bool isInput) -> std::uint32_t { return isInput ? 1 : 0; },
        [](const clap_plugin_t*, std::uint32_t index, bool isInput, clap_note_port_info_t* info)
        {
            // One input note port, index 0, and no output note ports.
            if (!isInput || index != 0 || info == nullptr)
                return false;

            std::memset(info, 0, sizeof(*info));
            info->id = 0;
            // Both dialects reach appendMidiEvent: CLAP note events and raw MIDI.
            info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
            info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
            copyText(info->name, sizeof(info->name), "Notes");
            return true;
        },
    };

    // Entries follow the params struct order: count, get_info, get_value, value_to_text,
    // text_to_value, flush.
    static const clap_plugin_params_t params{
        [](const clap_plugin_t* p) {
            return call(p, std::uint32_t{0},
                        [](auto& self) { return static_cast<std::uint32_t>(self.parameters.size()); });
        },
        [](const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info)
        { return info != nullptr && call(p, false, [&](auto& self) { return self.getParameterInfo(index, *info); }); },
        [](const clap_plugin_t* p, clap_id parameterId, double* value)
        {
            // Gets the current normalised value, converted to host units the same way as the
            // default in get_info.
            const auto* parameter = call(p, static_cast<const HostParameter*>(nullptr),
                                         [&](auto& self) { return self.findParameter(parameterId); });
            if (parameter == nullptr || value == nullptr)
                return false;
            *value = toHostValue(*parameter, parameter->parameter->getValue());
            return true;
        },
        [](const clap_plugin_t* p, clap_id parameterId, double value, char* buffer, std::uint32_t capacity)
        { return call(p, false, [&](auto& self) { return self.valueToText(parameterId, value, buffer, capacity); }); },
        [](const clap_plugin_t* p, clap_id parameterId, const char* text, double* value) {
            return value != nullptr &&
                   call(p, false, [&](auto& self) { return self.textToValue(parameterId, text, *value); });
        },
        [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
        { call(p, [&](auto& self) { self.handleEvents(in, out); }); },
    };

    // Save and load; both refuse a null stream before reaching the adapter.
    static const clap_plugin_state_t state{
        [](const clap_plugin_t* p, const clap_ostream_t* stream)
        { return stream != nullptr && call(p, false, [&](auto& self) { return self.saveState(*stream); }); },
        [](const clap_plugin_t* p, const clap_istream_t* stream)
        { return stream != nullptr && call(p, false, [&](auto& self) { return self.loadState(*stream); }); },
    };

    // Rendering adds no delay, so the reported latency is zero.
    static const clap_plugin_latency_t latency{[](const clap_plugin_t*) -> std::uint32_t { return 0; }};

    // Entries follow the gui struct order, ending with set_transient, suggest_title, show and
    // hide. Transient parents are refused and title suggestions ignored.
    static const clap_plugin_gui_t gui{
        [](const clap_plugin_t*, const char* api, bool isFloating)
        { return api != nullptr && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !isFloating; },
        [](const clap_plugin_t*, const char** api, bool* isFloating)
        {
            if (api == nullptr || isFloating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *isFloating = false;
            return true;
        },
        [](const clap_plugin_t* p, const char* api, bool isFloating)
        { return call(p, false, [&](auto& self) { return self.createGui(api, isFloating); }); },
        [](const clap_plugin_t* p)
        {
            // Destruction from any thread other than the main one is ignored.
            call(p,
                 [](auto& self)
                 {
                     if (self.isMainThread())
                         self.destroyGui();
                 });
        },
        [](const clap_plugin_t* p, double scale)
        { return call(p, false, [&](auto& self) { return self.setGuiScale(scale); }); },
        [](const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h)
        { return w != nullptr && h != nullptr && call(p, false, [&](auto& self) { return self.getGuiSize(*w, *h); }); },
        [](const clap_plugin_t* p)
        { return call(p, false, [](auto& self) { return self.editor != nullptr && self.editor->isResizable(); }); },
        [](const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
        { return hints != nullptr && call(p, false, [&](auto& self) { return self.getResizeHints(*hints); }); },
        [](const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) {
            return w != nullptr && h != nullptr &&
                   call(p, false, [&](auto& self) { return self.adjustGuiSize(*w, *h); });
        },
        [](const clap_plugin_t* p, std::uint32_t w, std::uint32_t h)
        { return call(p, false, [&](auto& self) { return self.setGuiSize(w, h); }); },
        [](const clap_plugin_t* p, const clap_window_t* window)
        { return window != nullptr && call(p, false, [&](auto& self) { return self.setGuiParent(*window); }); },
        [](const clap_plugin_t*, const clap_window_t*) { return false; },
        [](const clap_plugin_t*, const char*) {},
        [](const clap_plugin_t* p) { return call(p, false, [](auto& self) { return self.showGui(true); }); },
        [](const clap_plugin_t* p) { return call(p, false, [](auto& self) { return self.showGui(false); }); },
    };

    // Forwards host timer ticks; onTimer filters by id.
    static const clap_plugin_timer_support_t timers{[](const clap_plugin_t* p, clap_id timer)
                                                    { call(p, [&](auto& self) { self.onTimer(timer); }); }};

    // The readiness flags are unused, since JUCE's own callback reads the descriptor.
    static const clap_plugin_posix_fd_support_t fds{[](const clap_plugin_t* p, int fd, std::uint32_t)
                                                    { call(p, [&](auto& self) { self.onFd(fd); }); }};

    // A null id matches no extension.
    if (id == nullptr)
        return nullptr;

    // Each extension is looked up by exact string comparison of its CLAP identifier.
    const std::pair<const char*, const void*> table[] = {
        {CLAP_EXT_AUDIO_PORTS, &audioPorts}, {CLAP_EXT_NOTE_PORTS, &notePorts},
        {CLAP_EXT_PARAMS, &params},          {CLAP_EXT_STATE, &state},
        {CLAP_EXT_LATENCY, &latency},        {CLAP_EXT_GUI, &gui},
        {CLAP_EXT_TIMER_SUPPORT, &timers},   {CLAP_EXT_POSIX_FD_SUPPORT, &fds},
    };

    for (const auto& [name, extension] : table)
        if (std::strcmp(id, name) == 0)
            return extension;

    return nullptr;
}
} // namespace kav41clap
