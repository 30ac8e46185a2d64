/*
 * Loads one installed LV2 instrument through lilv, so the benchmarks can drive it with note-ons
 * and read its audio. LilvHost builds the feature set the plugin asks for, backed by its own
 * members: URID and legacy URI mapping, a no-op event feature, a worker scheduler and fixed
 * block-length options. instantiate wires every port to host-owned buffers. Each run() then writes
 * the queued notes into the atom or event inputs, runs one block under the same float mode, and
 * services the worker jobs the block scheduled. When lilv is unavailable, load simply returns
 * null.
 */
#include "Lv2Host.h"

#if KAV41_HAVE_LILV

#include <JuceHeader.h>

// foo-yc20 needs the old event and URI-map extensions, which LV2 marks deprecated; the atom helpers trip -Wparentheses.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/event/event.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/uri-map/uri-map.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#pragma GCC diagnostic pop

#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace bench
{
namespace
{
constexpr std::uint32_t kEventBufferBytes = 8192;

// One lilv world for the process: loading every installed bundle's description is slow.
LilvWorld* sharedWorld()
{
    // The static local is created once on first use and never freed, so every load and every host
    // shares it.
    static LilvWorld* world = []
    {
        auto* w = lilv_world_new();
        lilv_world_load_all(w);
        return w;
    }();
    return world;
}

struct UridTable
{
    std::unordered_map<std::string, LV2_URID> ids;
    // Index 0 is reserved so that the first real URI gets id 1, since LV2 treats URID 0 as no id.
    std::vector<std::string> uris{""};

    LV2_URID map(const char* uri)
    {
        // A repeated URI returns its existing id; a new one gets the next index, which is also its
        // position in uris. For example, mapping "a", then "b", then "a" again gives 1, 2, 1.
        const auto [it, added] = ids.emplace(uri, (LV2_URID)uris.size());
        if (added)
            uris.emplace_back(uri);
        return it->second;
    }
};

class LilvHost final : public Lv2Host
{
public:
    LilvHost(double sampleRate, int blockSize)
        : frames(blockSize)
    {
        // The callbacks are capture-free lambdas that convert to plain function pointers; the
        // handle carries the table, or the host itself for schedule.
        map = {&urids, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridTable*>(h)->map(uri); }};
        unmap = {&urids, [](LV2_URID_Unmap_Handle h, LV2_URID id)
                 {
                     auto* table = static_cast<UridTable*>(h);
                     return id < table->uris.size() ? table->uris[id].c_str() : (const char*)nullptr;
                 }};
        // The legacy uri-map feature hands out the same ids as URID map, so both extensions agree.
        uriMap = {&urids, [](LV2_URI_Map_Callback_Data h, const char*, const char* uri)
                  { return (uint32_t) static_cast<UridTable*>(h)->map(uri); }};
        // The event feature's ref and unref callbacks do nothing and return 0.
        eventFeature = {nullptr, [](LV2_Event_Callback_Data, LV2_Event*) { return 0u; },
                        [](LV2_Event_Callback_Data, LV2_Event*) { return 0u; }};
        // Scheduled work is copied into pendingWork; run() executes it after the block.
        schedule = {this, [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
                    {
                        auto* self = static_cast<LilvHost*>(h);
                        const auto* bytes = static_cast<const std::uint8_t*>(data);
                        self->pendingWork.emplace_back(bytes, bytes + size);
                        return LV2_WORKER_SUCCESS;
                    }};

        blockLength = blockSize;
        rate = (float)sampleRate;
        const LV2_URID intType = urids.map(LV2_ATOM__Int), floatType = urids.map(LV2_ATOM__Float);
        // Each option points at the blockLength and rate members, so the plugin reads live values
        // through them. Min, max and nominal block length are all equal, and the all-zero final
        // entry ends the array as the options extension requires.
        options = {{
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int), intType, &blockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int), intType, &blockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int), intType, &blockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float),
             floatType, &rate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        }};

        featureList = {LV2_Feature{LV2_URID__map, &map},
                       LV2_Feature{LV2_URID__unmap, &unmap},
                       LV2_Feature{LV2_URI_MAP_URI, &uriMap},
                       LV2_Feature{LV2_EVENT_URI, &eventFeature},
                       LV2_Feature{LV2_WORKER__schedule, &schedule},
                       LV2_Feature{LV2_OPTIONS__options, options.data()},
                       LV2_Feature{LV2_BUF_SIZE__boundedBlockLength, nullptr}};
        // The list is null-terminated as lilv expects, and it points into featureList, so the host
        // must outlive the instance.
        for (auto& feature : featureList)
            features.push_back(&feature);
        features.push_back(nullptr);

        midiEvent = urids.map(LV2_MIDI__MidiEvent);
        sequenceType = urids.map(LV2_ATOM__Sequence);
        chunkType = urids.map(LV2_ATOM__Chunk);
        frameTime = urids.map(LV2_ATOM__frameTime);
    }

    ~LilvHost() override
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    bool instantiate(const LilvPlugin* plugin, double sampleRate)
    {
        instance = lilv_plugin_instantiate(plugin, sampleRate, features.data());
        if (instance == nullptr)
            return false;

        auto* world = sharedWorld();
        auto* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        auto* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        auto* input = lilv_new_uri(world, LV2_CORE__InputPort);
        auto* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        auto* event = lilv_new_uri(world, LV2_EVENT__EventPort);

        const auto numPorts = lilv_plugin_get_num_ports(plugin);
        // controls is sized once, before any connection, so each &controls[index] handed to the
        // plugin stays valid.
        controls.assign(numPorts, 0.0f);
        // Every audio input shares this single silent buffer.
        silence.assign((size_t)frames, 0.0f);

        for (std::uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index(plugin, index);
            const bool isInput = lilv_port_is_a(plugin, port, input);

            if (lilv_port_is_a(plugin, port, audio))
            {
                if (isInput)
                {
                    lilv_instance_connect_port(instance, index, silence.data());
                }
                else
                {
                    // When the outer vector grows, the inner vectors are moved, and moving keeps
                    // their heap storage, so data pointers already connected stay valid.
                    outputs.emplace_back((size_t)frames, 0.0f);
                    lilv_instance_connect_port(instance, index, outputs.back().data());
                }
            }
            else if (lilv_port_is_a(plugin, port, control))
            {
                LilvNode* defaultValue = nullptr;
                // Ports without a default value keep 0.
                lilv_port_get_range(plugin, port, &defaultValue, nullptr, nullptr);
                if (defaultValue != nullptr)
                {
                    controls[index] = lilv_node_as_float(defaultValue);
                    lilv_node_free(defaultValue);
                }
                lilv_instance_connect_port(instance, index, &controls[index]);
            }
            else if (lilv_port_is_a(plugin, port, atom))
            {
                // 8192 bytes are stored as 1024 uint64 values for 8-byte alignment, and the
                // sequence is filed as an input or an output by port direction.
                auto& buffer = atomBuffers.emplace_back(kEventBufferBytes / sizeof(std::uint64_t), 0);
                (isInput ? atomInputs : atomOutputs).push_back(reinterpret_cast<LV2_Atom_Sequence*>(buffer.data()));
                lilv_instance_connect_port(instance, index, buffer.data());
            }
            else if (lilv_port_is_a(plugin, port, event) && isInput)
            {
                auto& buffer = atomBuffers.emplace_back(kEventBufferBytes / sizeof(std::uint64_t), 0);
                auto& events = eventInputs.emplace_back();
                events.data = reinterpret_cast<std::uint8_t*>(buffer.data());
                events.capacity = kEventBufferBytes;
                events.header_size = sizeof(LV2_Event_Buffer);
                events.stamp_type = LV2_EVENT_AUDIO_STAMP;
                lilv_instance_connect_port(instance, index, &events);
            }
            else
            {
                // Anything else (an output event port, a CV port) gets a scratch buffer it may write.
                auto& buffer = atomBuffers.emplace_back(kEventBufferBytes / sizeof(std::uint64_t), 0);
                lilv_instance_connect_port(instance, index, buffer.data());
            }
        }

        for (auto* node : {audio, control, input, atom, event})
            lilv_node_free(node);

        // An instrument with no audio output fails to load.
        if (outputs.empty())
            return false;
        while (outputs.size() < 2)
            outputs.push_back(outputs.front());

        // Null when the plugin has no worker; run() checks for that.
        worker =
            static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        // Activation comes only after every port is connected.
        lilv_instance_activate(instance);
        return true;
    }

    void noteOn(int channel, int key, int velocity) override
    {
        // channel is taken as 1-based and masked to four bits; channel 1 gives status 0x90 and
        // channel 10 gives 0x99.
        pendingNotes.push_back(
            {(std::uint8_t)(0x90 | ((channel - 1) & 0x0f)), (std::uint8_t)key, (std::uint8_t)velocity});
    }

    void run() override
    {
        // The floating-point mode our processor sets for itself, so that every instrument is timed in the same one;
        // worker jobs run in it too.
        juce::ScopedNoDenormals noDenormals;

        for (auto* sequence : atomInputs)
        {
            // Each atom input is reset to an empty sequence with frame timestamps, and every note
            // is appended at frame 0 within the 8192-byte capacity.
            sequence->atom.type = sequenceType;
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->body.unit = frameTime;
            sequence->body.pad = 0;
            for (const auto& note : pendingNotes)
            {
                struct
                {
                    LV2_Atom_Event event;
                    std::uint8_t message[3];
                } midi{};
                midi.event.time.frames = 0;
                midi.event.body.type = midiEvent;
                midi.event.body.size = 3;
                std::memcpy(midi.message, note.data(), 3);
                lv2_atom_sequence_append_event(sequence, kEventBufferBytes, &midi.event);
            }
        }

        for (auto& events : eventInputs)
        {
            events.event_count = 0;
            events.size = 0;
            for (const auto& note : pendingNotes)
            {
                // Events are written back to back, starting at the current byte offset size.
                auto* e = reinterpret_cast<LV2_Event*>(events.data + events.size);
                e->frames = 0;
                e->subframes = 0;
                e->type = (std::uint16_t)midiEvent;
                e->size = 3;
                std::memcpy(e + 1, note.data(), 3);
                // Each event is padded to 8 bytes: a 12-byte header plus 3 MIDI bytes is 15, which
                // rounds to 16.
                events.size += (std::uint32_t)((sizeof(LV2_Event) + 3 + 7) & ~7u);
                ++events.event_count;
            }
        }
        // The queue is cleared only after both input kinds are filled, so every port gets each
        // note, and gets it once.
        pendingNotes.clear();

        for (auto* sequence : atomOutputs)
        {
            // Output sequences are marked as chunks holding the full capacity, which tells the
            // plugin how much room it may write.
            sequence->atom.type = chunkType;
            sequence->atom.size = kEventBufferBytes - sizeof(LV2_Atom);
        }

        // Checking before and after the call records both the mode the plugin enters with and the
        // mode it leaves behind.
        mode.check();
        lilv_instance_run(instance, (std::uint32_t)frames);
        mode.check();

        if (worker != nullptr && worker->work != nullptr)
        {
            // The jobs are taken out first, so work scheduled while running a job waits for the
            // next run(); clear() is needed because a moved-from vector's contents are
            // unspecified.
            auto jobs = std::move(pendingWork);
            pendingWork.clear();
            for (const auto& job : jobs)
                worker->work(lilv_instance_get_handle(instance), respond, this, (std::uint32_t)job.size(), job.data());
            // Responses are delivered only after all jobs have run, followed by end_run.
            if (worker->work_response != nullptr)
                for (const auto& response : responses)
                    worker->work_response(lilv_instance_get_handle(instance), (std::uint32_t)response.size(),
                                          response.data());
            responses.clear();
            if (worker->end_run != nullptr)
                worker->end_run(lilv_instance_get_handle(instance));
        }
    }

    const float* output(int channel) const override { return outputs[(size_t)channel].data(); }

    const FloatModeTally& floatMode() const override { return mode; }

private:
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto* self = static_cast<LilvHost*>(h);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // Each response is copied, so the plugin's data buffer need not outlive the call.
        self->responses.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    int frames;
    int blockLength = 0;
    float rate = 0.0f;
    UridTable urids;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    LV2_URI_Map_Feature uriMap{};
    LV2_Event_Feature eventFeature{};
    LV2_Worker_Schedule schedule{};
    std::array<LV2_Options_Option, 5> options{};
    std::array<LV2_Feature, 7> featureList{};
    std::vector<const LV2_Feature*> features;
    LV2_URID midiEvent = 0, sequenceType = 0, chunkType = 0, frameTime = 0;

    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    std::vector<float> controls, silence;
    std::vector<std::vector<float>> outputs;
    std::vector<std::vector<std::uint64_t>> atomBuffers; // 8-byte aligned, as atoms need
    std::vector<LV2_Atom_Sequence*> atomInputs, atomOutputs;
    std::vector<LV2_Event_Buffer> eventInputs;
    std::vector<std::array<std::uint8_t, 3>> pendingNotes;
    std::vector<std::vector<std::uint8_t>> pendingWork, responses;
    FloatModeTally mode;
};
} // namespace

// Returns null when the URI is not installed or when instantiation fails, which includes a plugin
// with no audio output.
std::unique_ptr<Lv2Host> Lv2Host::load(const std::string& uri, double sampleRate, int blockSize)
{
    auto* world = sharedWorld();
    auto* uriNode = lilv_new_uri(world, uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    lilv_node_free(uriNode);
    if (plugin == nullptr)
        return nullptr;

    auto host = std::make_unique<LilvHost>(sampleRate, blockSize);
    if (!host->instantiate(plugin, sampleRate))
        return nullptr;
    return host;
}
} // namespace bench

#else

// Built without lilv, so no plugin can be loaded and the result is always null.
std::unique_ptr<bench::Lv2Host> bench::Lv2Host::load(const std::string&, double, int)
{
    return nullptr;
}

#endif
