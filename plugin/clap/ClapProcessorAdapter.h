#pragma once

#include "plugin/clap/ClapAbi.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kav41clap
{
// Presents a juce::AudioProcessor to a CLAP host: the plug-in's function table, its lifecycle, event translation in
// process(), and the audio-ports, note-ports, params, state, latency, gui, timer and posix-fd extensions.
//
// Parameter events split the block: the processor renders up to an event's sample, the value is applied, and
// rendering goes on from there, so automation lands at the sample the host gave it. The block only tries the
// processor's callback lock, which state restores hold: a block that finds it taken, or the processor suspended, is
// silent and keeps its notes for the next rendered block.
class ClapProcessorAdapter : private juce::AudioProcessorListener,
                             private juce::AudioPlayHead,
                             private juce::ComponentListener
{
public:
    ClapProcessorAdapter(const clap_host_t& host, const clap_plugin_descriptor_t& descriptor,
                         std::unique_ptr<juce::AudioProcessor> processor);
    ~ClapProcessorAdapter() override;

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }

private:
    struct HostParameter
    {
        clap_id id;
        juce::AudioProcessorParameter* parameter;
        int numSteps; // 0 for continuous parameters
    };

    struct OutgoingEvent
    {
        clap_id id;
        std::uint16_t type;
        double value;
    };

    static ClapProcessorAdapter* from(const clap_plugin_t* plugin);

    // Runs fn on the adapter behind a plug-in pointer; `refusal` (or nothing) when the pointer is null.
    template <typename Result, typename Function>
    static Result call(const clap_plugin_t* p, Result refusal, Function&& fn)
    {
        auto* self = from(p);
        return self != nullptr ? static_cast<Result>(fn(*self)) : refusal;
    }

    template <typename Function> static void call(const clap_plugin_t* p, Function&& fn)
    {
        if (auto* self = from(p))
            fn(*self);
    }
    bool isMainThread() const;
    bool isAudioThread() const;

    // Lifecycle
    bool init();
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process(const clap_process_t& process);
    const void* getExtension(const char* id) const;

    // Events and parameters
    void handleEvents(const clap_input_events_t* in, const clap_output_events_t* out);
    void applyParameterEvent(const clap_event_param_value_t& event, bool notifyListeners);
    // Adds a note or MIDI event while the reserve has room; false when it had none or the event carries no message.
    bool addMidiEvent(const clap_event_header_t& event, int samplePosition);
    bool appendMidiEvent(const clap_event_header_t& event, int samplePosition);
    void renderChunk(const clap_audio_buffer_t& output, std::uint32_t start, std::uint32_t numFrames);
    static void clearOutput(const clap_audio_buffer_t& output, std::uint32_t start, std::uint32_t numFrames);
    void pushOutgoingEvents(const clap_output_events_t* out);
    const HostParameter* findParameter(clap_id id) const;
    static double toHostValue(const HostParameter& p, float normalised);
    static float toNormalised(const HostParameter& p, double hostValue);
    bool getParameterInfo(std::uint32_t index, clap_param_info_t& info) const;
    bool valueToText(clap_id id, double value, char* buffer, std::uint32_t capacity) const;
    bool textToValue(clap_id id, const char* text, double& value) const;

    // State
    bool saveState(const clap_ostream_t& stream);
    bool loadState(const clap_istream_t& stream);

    // Editor
    bool createGui(const char* api, bool isFloating);
    void destroyGui();
    bool setGuiScale(double scale);
    bool getGuiSize(std::uint32_t& width, std::uint32_t& height) const;
    bool getResizeHints(clap_gui_resize_hints_t& hints) const;
    bool adjustGuiSize(std::uint32_t& width, std::uint32_t& height) const;
    bool setGuiSize(std::uint32_t width, std::uint32_t height);
    bool setGuiParent(const clap_window_t& window);
    bool showGui(bool shouldBeVisible);
    void startHostEventLoop();
    void stopHostEventLoop();
    void onTimer(clap_id timerId);
    void onFd(int fd);

    // juce::ComponentListener: an editor that resizes itself asks the host to follow.
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void queueOutgoing(int parameterIndex, std::uint16_t type, double value);

    // juce::AudioPlayHead
    juce::Optional<PositionInfo> getPosition() const override { return playPosition; }
    void updatePosition(const clap_event_transport_t* transport);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const clap_host_t& host;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFds = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    clap_plugin_t plugin;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    std::vector<HostParameter> parameters; // sorted by id
    std::vector<clap_id> idOfIndex;        // parameter index -> host id

    bool initialised = false, active = false;
    std::atomic<bool> processing{false}, insideProcess{false};
    std::atomic<int> echoSuppressedIndex{-1}; // the parameter whose host-made change is being announced
    std::uint32_t maxFramesPerBlock = 0;
    juce::AudioBuffer<float> scratch; // stereo render for hosts that give fewer than two channels
    juce::MidiBuffer midi;            // reserved by activate; the events of the chunk being gathered
    std::uint32_t midiEvents = 0, midiCapacityEvents = 0;
    bool resetPending = false; // audio thread only: a reset that found a restore holding the callback lock
    PositionInfo playPosition;

    juce::SpinLock outgoingWriteLock;
    juce::AbstractFifo outgoingFifo{1024};
    std::vector<OutgoingEvent> outgoing = std::vector<OutgoingEvent>(1024);

    double guiScale = 1.0;
    bool resizingForHost = false; // the host's own set_size is not reported back to it
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> registeredFds;

    JUCE_DECLARE_NON_COPYABLE(ClapProcessorAdapter)
};
} // namespace kav41clap
