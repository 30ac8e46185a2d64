// The CLAP adapter, exercised through the test module (the adapter around a small deterministic synth) exactly as a
// host drives it: dlopen, clap_entry, factory, plug-in function table and extensions.

#include "ClapTestHost.h"
#include "tests/support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <thread>

namespace kav41claptest
{
namespace
{
// The exact id the factory knows; CreateRefusesWrongIdAndBadHost shows that a differently cased id
// is refused.
constexpr const char* kPluginId = "com.Vantreo.KAV-41";
constexpr double kSampleRate = 48000.0;
// Announced maximum block size; BlockLongerThanAnnouncedIsRenderedInChunks announces less and then
// sends more.
constexpr std::uint32_t kMaxFrames = 512;

// One entry of the test synth's log, parsed from its saved state.
struct LoggedEvent
{
    std::int64_t sample;
    std::string what; // "param <index> <value>" or "midi <hex bytes>"
};

// The test synth's state carries a log of the parameter changes and MIDI it saw, each with its absolute sample.
std::vector<LoggedEvent> eventLog(const std::vector<char>& state)
{
    const std::string text(state.begin(), state.end());
    // Group 1 is the kind, 2 the sample, 3 and 4 a parameter's index and value, 5 the hex MIDI
    // bytes; other elements, such as Transport, do not match and are skipped.
    const std::regex entry(R"x(<(Param|Midi) sample="(\d+)" (?:index="(\d+)" value="([^"]+)"|bytes="([0-9a-f]+)"))x");
    std::vector<LoggedEvent> events;
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
    {
        const auto& m = *it;
        // For example, Param sample="100" index="0" value="0.25" becomes {100, "param 0 0.25"}.
        const auto what = m[1] == "Param" ? "param " + m[3].str() + " " + m[4].str() : "midi " + m[5].str();
        // The sample group matches only digits, so stoll always sees an unsigned decimal.
        events.push_back({std::stoll(m[2]), what});
    }
    return events;
}

// Returns the largest absolute sample in [begin, end), with end clamped to the vector's size; an
// empty range gives 0.
float peak(const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    float result = 0.0f;
    for (auto i = begin; i < std::min(end, samples.size()); ++i)
        result = std::max(result, std::abs(samples[i]));
    return result;
}
} // namespace

class ClapAdapter : public ::testing::Test
{
protected:
    // Loads the module once for the whole suite, and every test shares it; its path comes from an
    // environment variable.
    static void SetUpTestSuite()
    {
        const auto path = modulePathFrom("KAV41_CLAP_TEST_MODULE");
        // An empty path leaves module null, which SetUp turns into a skip for each test.
        if (!path.empty())
            module = std::make_unique<ModuleLoader>(path);
    }

    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override
    {
        if (module == nullptr)
            GTEST_SKIP() << "KAV41_CLAP_TEST_MODULE is not set";
        // A path that is set but fails to load fails the test instead, showing the loader's error.
        ASSERT_TRUE(module->isLoaded()) << module->getError();
    }

    // Returns a fresh instance that has not been initialised and is bound to this test's host;
    // tests drive init and activate themselves.
    std::unique_ptr<PluginInstance> create() { return std::make_unique<PluginInstance>(*module, host, kPluginId); }

    // Runs init, activate and start_processing at 48 kHz with up to 512 frames; a failure is
    // recorded, but the instance is still returned.
    std::unique_ptr<PluginInstance> started()
    {
        auto instance = create();
        EXPECT_TRUE(*instance && instance->start(kSampleRate, kMaxFrames));
        return instance;
    }

    static std::unique_ptr<ModuleLoader> module;
    // Each test gets its own host, so its counters, flags, timers and requests start empty.
    TestHost host;
};

std::unique_ptr<ModuleLoader> ClapAdapter::module;

TEST_F(ClapAdapter, EntryFactoryAndDescriptor)
{
    const auto* entry = module->getEntry();
    EXPECT_EQ(entry->clap_version.major, 1u);
    // A null id and an unknown factory id both give null; only the plug-in factory is served.
    EXPECT_EQ(entry->get_factory(nullptr), nullptr);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory"), nullptr);

    const auto* factory = module->getFactory();
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    // Index 1 lies past the single descriptor and yields null.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);

    const auto* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->id, "com.Vantreo.KAV-41");
    EXPECT_STREQ(d->name, "KAV-41");
    EXPECT_STREQ(d->vendor, "Vantreo");
    EXPECT_STREQ(d->version, "1.1.0");

    std::vector<std::string> features;
    // The features array ends at a null pointer, and the loop stops there.
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
}

TEST_F(ClapAdapter, CreateRefusesWrongIdAndBadHost)
{
    const auto* factory = module->getFactory();
    EXPECT_EQ(factory->create_plugin(factory, host.get(), "com.Vantreo.KAV-42"), nullptr);
    // Matching is case-sensitive: the lowercase form of the right id is refused.
    EXPECT_EQ(factory->create_plugin(factory, host.get(), "com.vantreo.kav-41"), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.get(), ""), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.get(), nullptr), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, nullptr, kPluginId), nullptr);

    // A copy of the host claiming version 0.9 is refused because it predates 1.0.
    clap_host_t oldHost = *host.get();
    oldHost.clap_version = {0, 9, 0};
    EXPECT_EQ(factory->create_plugin(factory, &oldHost, kPluginId), nullptr);

    const auto* plugin = factory->create_plugin(factory, host.get(), kPluginId);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->desc->id, kPluginId);
    // A plug-in that was created but never initialised can still be destroyed.
    plugin->destroy(plugin);
}

TEST_F(ClapAdapter, LifecycleCallsOutOfOrderAreRefused)
{
    auto instance = create();
    const auto* p = instance->get();
    InputEvents none;

    // Each out-of-order call must fail and leave the state unchanged, so the later correct calls
    // still succeed.
    EXPECT_FALSE(p->activate(p, kSampleRate, 1, kMaxFrames)) << "activate before init";
    EXPECT_EQ(instance->process(64, none), CLAP_PROCESS_ERROR) << "process before init";
    ASSERT_TRUE(p->init(p));
    EXPECT_FALSE(p->init(p)) << "init twice";
    EXPECT_FALSE(p->start_processing(p)) << "start before activate";
    EXPECT_EQ(instance->process(64, none), CLAP_PROCESS_ERROR) << "process before activate";
    // These calls return nothing; in this state the test only needs them to return.
    p->deactivate(p); // not active: nothing to do
    p->stop_processing(p);
    p->reset(p);

    // Zero, negative and NaN sample rates are refused, as is a maximum block of 0 frames.
    EXPECT_FALSE(p->activate(p, 0.0, 1, kMaxFrames));
    EXPECT_FALSE(p->activate(p, -48000.0, 1, kMaxFrames));
    EXPECT_FALSE(p->activate(p, std::nan(""), 1, kMaxFrames));
    EXPECT_FALSE(p->activate(p, kSampleRate, 1, 0));
    ASSERT_TRUE(p->activate(p, kSampleRate, 1, kMaxFrames));
    EXPECT_FALSE(p->activate(p, kSampleRate, 1, kMaxFrames)) << "activate twice";
    EXPECT_EQ(instance->process(64, none), CLAP_PROCESS_ERROR) << "process before start_processing";

    ASSERT_TRUE(p->start_processing(p));
    EXPECT_EQ(instance->process(64, none), CLAP_PROCESS_CONTINUE);
    p->stop_processing(p);
    EXPECT_EQ(instance->process(64, none), CLAP_PROCESS_ERROR) << "process after stop_processing";

    p->deactivate(p);
    EXPECT_FALSE(p->start_processing(p)) << "start after deactivate";
    // After deactivate, the instance can be activated again with a different rate and block range.
    ASSERT_TRUE(p->activate(p, 96000.0, 32, 256)) << "reactivation at another rate";
    ASSERT_TRUE(p->start_processing(p));
    EXPECT_EQ(instance->process(256, none), CLAP_PROCESS_CONTINUE);
}

TEST_F(ClapAdapter, DestroyIsSafeInEveryState)
{
    // Stage n runs the first n lifecycle steps: 0 is created only, 1 init, 2 activate, 3
    // start_processing, 4 one block with a note.
    for (int stage = 0; stage <= 4; ++stage)
    {
        SCOPED_TRACE(stage);
        auto instance = create();
        const auto* p = instance->get();
        if (stage >= 1)
        {
            ASSERT_TRUE(p->init(p));
        }
        if (stage >= 2)
        {
            ASSERT_TRUE(p->activate(p, kSampleRate, 1, kMaxFrames));
        }
        if (stage >= 3)
        {
            ASSERT_TRUE(p->start_processing(p));
        }
        if (stage >= 4)
        {
            InputEvents notes;
            notes.noteOn(0, 60, 1.0);
            ASSERT_EQ(instance->process(128, notes), CLAP_PROCESS_CONTINUE);
        }
        // destroy has to unwind whatever stage was reached without the host's help.
        instance->destroy(); // without stop_processing or deactivate
    }
}

TEST_F(ClapAdapter, ExtensionsDescribeOneStereoOutputAndOneNoteInput)
{
    auto instance = create();
    ASSERT_TRUE(instance->get()->init(instance->get()));
    const auto* p = instance->get();

    const auto* audio = instance->extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(audio, nullptr);
    // As an instrument it has no audio input and exactly one output port.
    EXPECT_EQ(audio->count(p, true), 0u);
    ASSERT_EQ(audio->count(p, false), 1u);
    clap_audio_port_info_t port{};
    ASSERT_TRUE(audio->get(p, 0, false, &port));
    EXPECT_EQ(port.channel_count, 2u);
    EXPECT_STREQ(port.port_type, CLAP_PORT_STEREO);
    EXPECT_NE(port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    // With no input port there is nothing to pair with in place.
    EXPECT_EQ(port.in_place_pair, CLAP_INVALID_ID);
    EXPECT_FALSE(audio->get(p, 1, false, &port));
    EXPECT_FALSE(audio->get(p, 0, true, &port));
    // Port indices past the end, the input direction and a null info pointer are all refused.
    EXPECT_FALSE(audio->get(p, 0, false, nullptr));

    const auto* notes = instance->extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(p, false), 0u);
    ASSERT_EQ(notes->count(p, true), 1u);
    clap_note_port_info_t notePort{};
    ASSERT_TRUE(notes->get(p, 0, true, &notePort));
    // Both dialects must be supported, and the preferred one must be among them.
    EXPECT_EQ(notePort.supported_dialects & (CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI),
              CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
    EXPECT_NE(notePort.supported_dialects & notePort.preferred_dialect, 0u);
    EXPECT_FALSE(notes->get(p, 0, false, &notePort));
    EXPECT_FALSE(notes->get(p, 1, true, &notePort));

    const auto* latency = instance->extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(p), 0u);

    // Only exact ids match: a trailing space or a draft suffix finds nothing.
    for (const char* id :
         {CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT})
        EXPECT_NE(p->get_extension(p, id), nullptr) << id;
    for (const char* id : {"", "clap.audio-ports.draft", "clap.voice-info", "clap.gui "})
        EXPECT_EQ(p->get_extension(p, id), nullptr) << id;
    EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
}

TEST_F(ClapAdapter, NotesAndMidiPlayAtTheirSamples)
{
    auto instance = started();
    InputEvents events;
    // A MIDI note-on (key 60, velocity 100) at sample 50 and a CLAP note-on (key 69) at 100 both
    // end up in the synth's MIDI log.
    events.midi(50, 0x90, 60, 100); // MIDI dialect
    events.noteOn(100, 69, 1.0);    // CLAP dialect
    events.noteOff(300, 60);
    ASSERT_EQ(instance->process(kMaxFrames, events), CLAP_PROCESS_CONTINUE);

    const auto& left = instance->output[0];
    // The sine starts at phase 0, so sample 50, the note's first, is still exactly 0.
    EXPECT_EQ(peak(left, 0, 51), 0.0f) << "silent up to and including the note's first sample (sine phase 0)";
    EXPECT_GT(peak(left, 51, 100), 0.1f);
    // In this synth the right channel is always half the left.
    for (std::size_t n = 0; n < kMaxFrames; ++n)
        ASSERT_FLOAT_EQ(instance->output[1][n], 0.5f * left[n]) << n;

    events.clear();
    events.noteOff(10, 69);
    // Key 60 was already released at 300, yet this note-off is still passed on and logged.
    events.midi(20, 0x80, 60, 0); // already off
    ASSERT_EQ(instance->process(kMaxFrames, events), CLAP_PROCESS_CONTINUE);
    // The note-off at sample 10 leaves silence from sample 11 on, so there is no release tail.
    EXPECT_EQ(peak(instance->output[0], 11), 0.0f);

    const auto log = eventLog(instance->saveState());
    // Samples are absolute: the second block adds 512. The CLAP note-on at full velocity arrives
    // as MIDI velocity 127 (7f) on key 69 (45).
    const std::vector<std::pair<std::int64_t, std::string>> expected{{50, "midi 903c64"},
                                                                     {100, "midi 90457f"},
                                                                     {300, "midi 803c00"},
                                                                     {512 + 10, "midi 804500"},
                                                                     {512 + 20, "midi 803c00"}};
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(log[i].sample, expected[i].first) << i;
        EXPECT_EQ(log[i].what, expected[i].second) << i;
    }
}

TEST_F(ClapAdapter, ParameterEventsLandAtTheirSample)
{
    auto reference = started();
    auto instance = started();
    // Parameter ids are looked up by name, so the test does not depend on their numeric values.
    const auto gain = instance->paramId("Gain"), wave = instance->paramId("Wave"), mute = instance->paramId("Mute");
    ASSERT_NE(gain, CLAP_INVALID_ID);

    InputEvents notes;
    notes.noteOn(0, 69, 1.0);
    // The reference plays the same note at the default gain, for comparison sample by sample.
    ASSERT_EQ(reference->process(kMaxFrames, notes), CLAP_PROCESS_CONTINUE);

    InputEvents events;
    events.noteOn(0, 69, 1.0);
    events.paramValue(100, gain, 0.25);
    // Two values at one sample: only the later one takes effect and is logged.
    events.paramValue(300, gain, 0.9); // replaced at the same sample ...
    events.paramValue(300, gain, 1.0); // ... by this one
    events.paramValue(400, mute, 1.0);
    // An id the plug-in does not know is dropped without affecting the rest.
    events.paramValue(400, 0xdeadbeef, 1.0); // unknown: ignored
    ASSERT_EQ(instance->process(kMaxFrames, events), CLAP_PROCESS_CONTINUE);

    // Reference gain is the default 0.5.
    for (std::uint32_t n = 0; n < kMaxFrames; ++n)
    {
        // The scale is the ratio to the reference's default gain of 0.5: 0.25 halves it, 1.0
        // doubles it and mute silences it. For example, n = 350 gives 2.
        const float scale = n < 100 ? 1.0f : n < 300 ? 0.5f : n < 400 ? 2.0f : 0.0f;
        ASSERT_NEAR(instance->output[0][n], reference->output[0][n] * scale, 1e-6f) << "sample " << n;
    }

    events.clear();
    events.paramValue(0, mute, 0.0);
    // Wave 2.0 at the top of its 0..2 range is logged as the normalised 1.0, while get_value below
    // still reports 2.0.
    events.paramValue(7, wave, 2.0);
    ASSERT_EQ(instance->process(64, events), CLAP_PROCESS_CONTINUE);

    std::vector<std::pair<std::int64_t, std::string>> changes;
    for (const auto& e : eventLog(instance->saveState()))
        if (e.what.rfind("param", 0) == 0)
            changes.emplace_back(e.sample, e.what);
    const std::vector<std::pair<std::int64_t, std::string>> expected{{100, "param 0 0.25"},
                                                                     {300, "param 0 1.0"},
                                                                     {400, "param 2 1.0"},
                                                                     {512, "param 2 0.0"},
                                                                     {512 + 7, "param 1 1.0"}};
    EXPECT_EQ(changes, expected);

    double value = -1.0;
    ASSERT_TRUE(instance->params()->get_value(instance->get(), wave, &value));
    EXPECT_EQ(value, 2.0);
}

TEST_F(ClapAdapter, TransportReachesThePlayHead)
{
    auto instance = started();
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 96.0;
    // Positions are fixed-point beat times: 5 * factor / 2 is 2.5 beats, which the log shows as
    // ppq 2.5.
    transport.song_pos_beats = 5 * CLAP_BEATTIME_FACTOR / 2;

    // Renders 64 frames into 2 output channels with this transport attached to the block.
    ASSERT_EQ(instance->process(64, InputEvents{}, 2, nullptr, &transport), CLAP_PROCESS_CONTINUE);
    // The second block is stopped with no tempo flag, so the log shows bpm 0.0 and playing 0 at
    // sample 64.
    transport.flags = CLAP_TRANSPORT_HAS_BEATS_TIMELINE; // stopped, no tempo
    ASSERT_EQ(instance->process(64, InputEvents{}, 2, nullptr, &transport), CLAP_PROCESS_CONTINUE);

    const std::string state(instance->saveState().data(), instance->saveState().size());
    EXPECT_NE(state.find(R"(<Transport sample="0" bpm="96.0" ppq="2.5" playing="1"/>)"), std::string::npos) << state;
    EXPECT_NE(state.find(R"(<Transport sample="64" bpm="0.0" ppq="2.5" playing="0"/>)"), std::string::npos) << state;
}

TEST_F(ClapAdapter, BlockLongerThanAnnouncedIsRenderedInChunks)
{
    auto whole = started();
    auto chunked = create();
    // Announces only 100 frames and then sends 512. Bit-identical output to the 512-frame instance
    // means the chunk boundaries leave no trace.
    ASSERT_TRUE(chunked->start(kSampleRate, 100));

    InputEvents events;
    events.noteOn(0, 57, 0.8);
    events.noteOn(250, 64, 0.8);
    ASSERT_EQ(whole->process(kMaxFrames, events), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(chunked->process(kMaxFrames, events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(chunked->output, whole->output);
}

TEST_F(ClapAdapter, MonoOutputGetsTheLeftChannelAndExtraChannelsAreSilent)
{
    auto stereo = started(), mono = started(), quad = started();
    InputEvents events;
    events.noteOn(3, 64, 0.7);
    events.noteOn(40, 71, 0.5);
    // The third argument is the number of output channels the host provides.
    ASSERT_EQ(stereo->process(256, events, 2), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(mono->process(256, events, 1), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(quad->process(256, events, 4), CLAP_PROCESS_CONTINUE);

    ASSERT_GT(peak(stereo->output[0]), 0.1f);
    // Mono receives the stereo left channel, quad's first two equal stereo's, and the extra
    // channels stay silent.
    EXPECT_EQ(mono->output[0], stereo->output[0]);
    EXPECT_EQ(quad->output[0], stereo->output[0]);
    EXPECT_EQ(quad->output[1], stereo->output[1]);
    EXPECT_EQ(peak(quad->output[2]), 0.0f);
    EXPECT_EQ(peak(quad->output[3]), 0.0f);
}

TEST_F(ClapAdapter, ParameterInfoIsStableAndDescribesEachKind)
{
    struct Expected
    {
        const char* name;
        bool stepped, isEnum;
        double min, max, defaultValue;
    };
    // Parameter indices are fixed in this order: Gain, Wave, Mute.
    const Expected expected[] = {
        {"Gain", false, false, 0.0, 1.0, 0.5},
        {"Wave", true, true, 0.0, 2.0, 0.0},
        {"Mute", true, false, 0.0, 1.0, 0.0},
    };

    auto first = create(), second = create();
    ASSERT_TRUE(first->get()->init(first->get()) && second->get()->init(second->get()));
    const auto* params = first->params();
    ASSERT_EQ(params->count(first->get()), 3u);

    std::vector<clap_id> ids;
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        clap_param_info_t info{}, again{};
        ASSERT_TRUE(params->get_info(first->get(), i, &info));
        ASSERT_TRUE(second->params()->get_info(second->get(), i, &again));
        SCOPED_TRACE(info.name);
        EXPECT_STREQ(info.name, expected[i].name);
        // Each index yields the same id in every instance, so a host's saved automation keeps
        // pointing at the same parameter.
        EXPECT_EQ(info.id, again.id) << "ids are the same in every instance";
        EXPECT_NE(info.id, CLAP_INVALID_ID);
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, expected[i].stepped);
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_ENUM) != 0, expected[i].isEnum);
        EXPECT_NE(info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ(info.min_value, expected[i].min);
        EXPECT_EQ(info.max_value, expected[i].max);
        EXPECT_EQ(info.default_value, expected[i].defaultValue);

        double value = -1.0;
        ASSERT_TRUE(params->get_value(first->get(), info.id, &value));
        EXPECT_EQ(value, expected[i].defaultValue);
        ids.push_back(info.id);
    }

    std::sort(ids.begin(), ids.end());
    // After sorting, unique returns end only when no two ids are equal.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());

    clap_param_info_t info{};
    EXPECT_FALSE(params->get_info(first->get(), 3, &info));
    // Index 3, the maximum index and a null info pointer are all refused.
    EXPECT_FALSE(params->get_info(first->get(), UINT32_MAX, &info));
    EXPECT_FALSE(params->get_info(first->get(), 0, nullptr));
    double value = 0.0;
    EXPECT_FALSE(params->get_value(first->get(), 12345, &value));
    EXPECT_FALSE(params->get_value(first->get(), ids[0], nullptr));
}

TEST_F(ClapAdapter, ValueTextRoundTrips)
{
    auto instance = create();
    ASSERT_TRUE(instance->get()->init(instance->get()));
    const auto* p = instance->get();
    const auto* params = instance->params();

    struct Case
    {
        const char* parameter;
        double value;
        const char* text; // nullptr: only the round trip is checked
    };
    const Case cases[] = {
        {"Gain", 0.25, nullptr}, {"Gain", 1.0, nullptr}, {"Wave", 0.0, "Sine"},  {"Wave", 1.0, "Square"},
        {"Wave", 2.0, "Saw"},    {"Mute", 0.0, nullptr}, {"Mute", 1.0, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.parameter) + " " + std::to_string(c.value));
        const auto id = instance->paramId(c.parameter);
        const auto text = instance->valueText(id, c.value);
        if (c.text != nullptr)
        {
            EXPECT_EQ(text, c.text);
        }

        double back = -1.0;
        // Text produced by value_to_text must parse back to within 1e-6 of the value it came from.
        ASSERT_TRUE(params->text_to_value(p, id, text.c_str(), &back));
        EXPECT_NEAR(back, c.value, 1e-6);
    }

    const auto wave = instance->paramId("Wave");
    // A 4-byte buffer holds three characters of "Square" plus the terminator.
    char small[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(params->value_to_text(p, wave, 1.0, small, sizeof(small)));
    EXPECT_STREQ(small, "Squ") << "truncated and terminated";

    char text[64];
    double value = 0.0;
    // 4711 is not a parameter id; a null buffer, zero capacity, null text and a null result
    // pointer are each refused.
    EXPECT_FALSE(params->value_to_text(p, 4711, 0.0, text, sizeof(text)));
    EXPECT_FALSE(params->value_to_text(p, wave, 0.0, nullptr, 64));
    EXPECT_FALSE(params->value_to_text(p, wave, 0.0, text, 0));
    EXPECT_FALSE(params->text_to_value(p, 4711, "Saw", &value));
    EXPECT_FALSE(params->text_to_value(p, wave, nullptr, &value));
    EXPECT_FALSE(params->text_to_value(p, wave, "Saw", nullptr));
}

TEST_F(ClapAdapter, FlushAppliesValuesOutsideProcessing)
{
    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p));
    const auto gain = instance->paramId("Gain"), wave = instance->paramId("Wave");

    InputEvents events;
    events.paramValue(0, gain, 0.8);
    events.paramValue(0, wave, 7.0); // beyond the range: the last choice
    events.paramValue(0, 999, 0.3);  // unknown
    OutputEvents out;
    // Without activation, flush applies the values directly.
    instance->params()->flush(p, events.get(), out.get());

    double value = 0.0;
    ASSERT_TRUE(instance->params()->get_value(p, gain, &value));
    EXPECT_NEAR(value, 0.8, 1e-6);
    ASSERT_TRUE(instance->params()->get_value(p, wave, &value));
    // A value beyond the range is clamped: 7 becomes 2, the last choice.
    EXPECT_EQ(value, 2.0);
    EXPECT_TRUE(out.paramValues.empty()) << "the host's own changes are not echoed back";

    events.clear();
    events.paramValue(0, gain, std::nan(""));
    // A null output list and then a null input list must both be tolerated.
    instance->params()->flush(p, events.get(), nullptr);
    instance->params()->flush(p, nullptr, nullptr);
    ASSERT_TRUE(instance->params()->get_value(p, gain, &value));
    EXPECT_NEAR(value, 0.8, 1e-6) << "a NaN value changes nothing";

    ASSERT_TRUE(p->activate(p, kSampleRate, 1, kMaxFrames));
    events.clear();
    events.paramValue(0, gain, 0.1);
    instance->params()->flush(p, events.get(), out.get()); // active, not processing
    ASSERT_TRUE(instance->params()->get_value(p, gain, &value));
    EXPECT_NEAR(value, 0.1, 1e-6);
}

TEST_F(ClapAdapter, StateMovesThroughShortStreamsIntoASecondInstance)
{
    auto source = started();
    InputEvents settings;
    settings.paramValue(0, source->paramId("Gain"), 0.3);
    settings.paramValue(0, source->paramId("Wave"), 2.0);
    ASSERT_EQ(source->process(16, settings), CLAP_PROCESS_CONTINUE);

    // A stream that takes at most 7 bytes per write.
    MemoryOStream out(7);
    ASSERT_TRUE(source->state()->save(source->get(), out.get()));
    ASSERT_GT(out.data.size(), 40u);
    // For example, 70 bytes need at least 10 writes, so saving must keep calling write until
    // everything is taken.
    EXPECT_GE(out.calls, static_cast<int>(out.data.size() / 7)) << "the plug-in loops over short writes";

    auto target = started();
    // Reads give at most 7 bytes per call; loading stops only at a read of 0, so it takes more
    // calls than size / 7.
    MemoryIStream in(out.data, 7);
    const int flushesBefore = host.flushRequests;
    ASSERT_TRUE(target->state()->load(target->get(), in.get()));
    EXPECT_GT(in.calls, static_cast<int>(out.data.size() / 7)) << "read until the stream reports its end";
    // After loading, the plug-in asks the host for a flush so the host learns the new values.
    EXPECT_GT(host.flushRequests, flushesBefore) << "values changed by the load are announced";

    for (const char* name : {"Gain", "Wave", "Mute"})
    {
        double a = -1.0, b = -2.0;
        ASSERT_TRUE(source->params()->get_value(source->get(), source->paramId(name), &a));
        ASSERT_TRUE(target->params()->get_value(target->get(), target->paramId(name), &b));
        EXPECT_EQ(a, b) << name;
    }

    OutputEvents announced;
    target->params()->flush(target->get(), nullptr, announced.get());
    // That flush sends the loaded values out as parameter events.
    EXPECT_FALSE(announced.paramValues.empty());

    // Same notes, same output.
    auto fresh = started();
    InputEvents notes;
    notes.noteOn(5, 60, 0.9);
    notes.noteOn(9, 67, 0.6);
    // Both instances load the same bytes and play the same notes, so identical output shows the
    // saved state carries everything that shapes the sound.
    ASSERT_TRUE(fresh->loadState(out.data));
    ASSERT_EQ(fresh->process(256, notes), CLAP_PROCESS_CONTINUE);
    auto sourceAgain = started();
    ASSERT_TRUE(sourceAgain->loadState(out.data));
    ASSERT_EQ(sourceAgain->process(256, notes), CLAP_PROCESS_CONTINUE);
    EXPECT_GT(peak(fresh->output[0]), 0.05f);
    EXPECT_EQ(fresh->output, sourceAgain->output);
}

TEST_F(ClapAdapter, StateStreamFailuresAreReported)
{
    auto instance = started();
    const auto* state = instance->state();
    const auto* p = instance->get();
    const auto saved = instance->saveState();
    ASSERT_FALSE(saved.empty());

    // A stream that starts failing partway through the save.
    MemoryOStream failingWrite(7, 20);
    EXPECT_FALSE(state->save(p, failingWrite.get()));
    MemoryOStream zeroWrite(0);
    EXPECT_FALSE(state->save(p, zeroWrite.get())) << "a stream that takes nothing must not hang the plug-in";
    EXPECT_FALSE(state->save(p, nullptr));
    // A stream with no write function is refused rather than called.
    clap_ostream_t noWrite{nullptr, nullptr};
    EXPECT_FALSE(state->save(p, &noWrite));

    auto target = started();
    const auto gain = target->paramId("Gain");
    InputEvents settings;
    settings.paramValue(0, gain, 0.7);
    // Sets gain to 0.7 first, so the check at the end can show the failed loads left it alone.
    target->params()->flush(target->get(), settings.get(), nullptr);

    MemoryIStream failingRead(saved, 7, 30);
    EXPECT_FALSE(target->state()->load(target->get(), failingRead.get()));
    // A stream with nothing in it counts as a failed load.
    MemoryIStream empty({});
    EXPECT_FALSE(target->state()->load(target->get(), empty.get()));
    EXPECT_FALSE(target->state()->load(target->get(), nullptr));
    clap_istream_t noRead{nullptr, nullptr};
    EXPECT_FALSE(target->state()->load(target->get(), &noRead));

    double value = 0.0;
    ASSERT_TRUE(target->params()->get_value(target->get(), gain, &value));
    EXPECT_NEAR(value, 0.7, 1e-6) << "a failed load leaves the parameters alone";
}

TEST_F(ClapAdapter, BadProcessArgumentsAndEventsAreSurvived)
{
    auto instance = started();
    const auto* p = instance->get();
    // A null process struct, then one with no outputs, each return an error.
    EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_ERROR);

    clap_process_t noOutput{};
    noOutput.frames_count = 64;
    EXPECT_EQ(p->process(p, &noOutput), CLAP_PROCESS_ERROR);

    clap_audio_buffer_t nullChannels{};
    nullChannels.channel_count = 2;
    clap_process_t nullData{};
    nullData.frames_count = 64;
    nullData.audio_outputs = &nullChannels;
    nullData.audio_outputs_count = 1;
    // The output buffer claims 2 channels but has no data pointers, so the block is refused.
    EXPECT_EQ(p->process(p, &nullData), CLAP_PROCESS_ERROR);

    // Events no synth should act on, and events with odd times or sizes.
    InputEvents events;
    clap_event_note_t wildcard{};
    wildcard.header = {sizeof(wildcard), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    // Key and channel -1 make a wildcard note-on, which should start no voice.
    wildcard.key = -1;
    wildcard.channel = -1;
    wildcard.velocity = 1.0;
    events.push(wildcard);
    clap_event_note_t foreign = wildcard;
    // An event from an unknown event space must be ignored even when it looks like a note.
    foreign.header.space_id = 77;
    foreign.key = 60;
    events.push(foreign);
    // Events with a note or parameter type but only a header's size; the block must still finish
    // with finite output.
    clap_event_header_t truncated{sizeof(clap_event_header_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    events.push(truncated);
    truncated.type = CLAP_EVENT_PARAM_VALUE;
    events.push(truncated);
    events.midi(1, 0x3c, 0x40, 0x40); // running-status data byte
    events.midi(1, 0xf8, 0, 0);       // clock
    events.midi(2, 0x90, 0xff, 0xff); // data bytes out of range
    events.noteOn(5000, 62, 2.0);     // beyond the block, velocity beyond 1
    events.noteOn(3, 64, -1.0);       // out of time order, negative velocity
    ASSERT_EQ(instance->process(128, events), CLAP_PROCESS_CONTINUE);
    // Every sample must be finite and below 4 in magnitude: nothing blew up.
    for (const auto& channel : instance->output)
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample) && std::abs(sample) < 4.0f);

    InputEvents none;
    // A block of 0 frames still continues.
    EXPECT_EQ(instance->process(0, none), CLAP_PROCESS_CONTINUE) << "an empty block";
}

TEST_F(ClapAdapter, EventsOutOfTimeOrderOrBeyondTheBlockStayInsideIt)
{
    auto instance = started();
    const auto gain = instance->paramId("Gain");
    InputEvents events;
    events.paramValue(100, gain, 0.25);
    events.noteOn(50, 60, 1.0);   // earlier than the split before it: played at the split
    events.noteOn(5000, 62, 1.0); // beyond the block: played at its last sample
    ASSERT_EQ(instance->process(256, events), CLAP_PROCESS_CONTINUE);

    std::vector<std::int64_t> midiSamples;
    for (const auto& e : eventLog(instance->saveState()))
        if (e.what.rfind("midi", 0) == 0)
            midiSamples.push_back(e.sample);
    // The note at 50 moves to the split at 100, and the note at 5000 moves to 255, the block's
    // last sample.
    EXPECT_EQ(midiSamples, (std::vector<std::int64_t>{100, 255}));
}

TEST_F(ClapAdapter, NullPluginPointerIsRefused)
{
    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p));

    // A null plug-in pointer makes every call fail or do nothing; the final check shows the real
    // instance is unchanged.
    EXPECT_FALSE(p->init(nullptr));
    EXPECT_FALSE(p->activate(nullptr, kSampleRate, 1, kMaxFrames));
    EXPECT_FALSE(p->start_processing(nullptr));
    EXPECT_EQ(p->process(nullptr, nullptr), CLAP_PROCESS_ERROR);
    EXPECT_EQ(p->get_extension(nullptr, CLAP_EXT_PARAMS), nullptr);
    p->stop_processing(nullptr);
    p->deactivate(nullptr);
    p->reset(nullptr);
    p->on_main_thread(nullptr);
    // destroy with null must not free the live instance.
    p->destroy(nullptr);

    const auto* params = instance->params();
    clap_param_info_t info{};
    double value = 0.0;
    char text[32];
    EXPECT_EQ(params->count(nullptr), 0u);
    EXPECT_FALSE(params->get_info(nullptr, 0, &info));
    EXPECT_FALSE(params->get_value(nullptr, 0, &value));
    EXPECT_FALSE(params->value_to_text(nullptr, 0, 0.0, text, sizeof(text)));
    EXPECT_FALSE(params->text_to_value(nullptr, 0, "1", &value));
    params->flush(nullptr, nullptr, nullptr);

    MemoryOStream out;
    EXPECT_FALSE(instance->state()->save(nullptr, out.get()));
    MemoryIStream in({'x'});
    EXPECT_FALSE(instance->state()->load(nullptr, in.get()));

    const auto* gui = instance->gui();
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui->create(nullptr, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->get_size(nullptr, &width, &height));
    EXPECT_FALSE(gui->can_resize(nullptr));
    EXPECT_FALSE(gui->set_scale(nullptr, 1.0));
    EXPECT_FALSE(gui->show(nullptr));
    gui->destroy(nullptr);
    // Timer and file-descriptor callbacks with a null plug-in are ignored too.
    instance->extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT)->on_timer(nullptr, 1);
    instance->extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT)->on_fd(nullptr, 0, 0);

    EXPECT_EQ(params->count(p), 3u) << "the real instance is untouched";
}

TEST_F(ClapAdapter, ThreadCheckWithoutFunctionsCountsAsAbsent)
{
    // The host offers a thread-check extension with null function pointers; the adapter must treat
    // it as missing and still process.
    host.blankThreadCheck = true;
    auto instance = started();
    InputEvents events;
    events.noteOn(0, 60, 1.0);
    EXPECT_EQ(instance->process(64, events), CLAP_PROCESS_CONTINUE);
}

TEST_F(ClapAdapter, ProcessNeitherAllocatesNorLocks)
{
    auto instance = started();
    const auto gain = instance->paramId("Gain"), wave = instance->paramId("Wave");

    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 96.0;

    InputEvents blocks[3];
    blocks[0].noteOn(0, 60, 1.0);
    blocks[0].paramValue(64, gain, 0.9);
    blocks[0].midi(100, 0x90, 64, 90);
    blocks[1].paramValue(10, wave, 1.0);
    blocks[1].paramValue(200, gain, 0.2);
    blocks[1].noteOff(300, 60);
    blocks[2].midi(0, 0xb0, 7, 100);
    blocks[2].noteOff(1, 64);

    // The first block runs before the probe, so only the blocks that follow are measured.
    ASSERT_EQ(instance->process(kMaxFrames, InputEvents{}, 2, nullptr, &transport), CLAP_PROCESS_CONTINUE);
    // Counts allocations and locks made while it is in scope.
    kav41test::ScopedRealtimeCheck probe;
    for (const auto& events : blocks)
        ASSERT_EQ(instance->process(kMaxFrames, events, 2, nullptr, &transport), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(probe.allocations(), 0);
    EXPECT_EQ(probe.locks(), 0);

    // The probe does see what the module allocates.
    MemoryOStream stream;
    // Reserving 64 KiB up front keeps the stream's own growth from allocating, so what the probe
    // counts comes from the save.
    stream.data.reserve(1 << 16);
    const kav41test::ScopedRealtimeCheck control;
    ASSERT_TRUE(instance->state()->save(instance->get(), stream.get()));
    // Without this control, the zero counts above could just mean the probe sees nothing.
    EXPECT_GT(control.allocations(), 0);
}

// Dense blocks: the adapter's MIDI reserve holds 2,000 events of a 512-frame block, and a block denser than the
// reserve (5,000 events at one sample) is rendered in pieces; no event is lost and nothing allocates or locks.
TEST_F(ClapAdapter, DenseBlocksNeitherAllocateNorLoseEvents)
{
    for (const int pairs : {1000, 2500})
    {
        auto instance = started();
        InputEvents dense;
        for (int i = 0; i < pairs; ++i)
        {
            // With 1000 pairs, the notes spread over samples 0..510 (i = 999 gives 999 * 511 /
            // 1000 = 510); with 2500 pairs, all of them fall at sample 0.
            const auto time = pairs == 1000 ? static_cast<std::uint32_t>(i * (kMaxFrames - 1) / pairs) : 0u;
            // Keys cycle through 40..79, and each note-on is followed at once by its note-off.
            dense.noteOn(time, 40 + i % 40, 1.0);
            dense.noteOff(time, 40 + i % 40);
        }
        // Placed at sample 511, so key 81 starts on the block's last sample and sounds alone after
        // it.
        dense.noteOn(kMaxFrames - 1, 81, 1.0); // the one key left sounding
        // A warm-up block before the probe starts.
        ASSERT_EQ(instance->process(kMaxFrames, InputEvents{}), CLAP_PROCESS_CONTINUE);

        kav41test::ScopedRealtimeCheck probe;
        ASSERT_EQ(instance->process(kMaxFrames, dense), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ(instance->process(kMaxFrames, InputEvents{}), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ(probe.allocations(), 0) << pairs;
        EXPECT_EQ(probe.locks(), 0) << pairs;

        // Key 81 alone: a 880 Hz sine at the default gain, full scale from the first sample of the next block.
        const auto& left = instance->output[0];
        // The output checked is the empty block after the dense one, where only key 81 plays at
        // the default gain of 0.5.
        EXPECT_NEAR(peak(left), 0.5f, 0.01f) << pairs;
        int crossings = 0;
        for (std::size_t n = 1; n < left.size(); ++n)
            crossings += (left[n - 1] < 0.0f) != (left[n] < 0.0f);
        // 880 Hz over 512 samples at 48 kHz gives 2 * 880 * 512 / 48000 ≈ 18.8 zero crossings;
        // within one is accepted.
        EXPECT_NEAR(crossings, 2.0 * 880.0 * kMaxFrames / kSampleRate, 1.0) << pairs;
    }
}

// A restore holds the processor's callback lock: a block that arrives meanwhile is silent without waiting for it,
// and the note it carried sounds in the first block after the restore.
TEST_F(ClapAdapter, BlockDuringARestoreIsSilentAndItsNotesSoundAfterwards)
{
    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p) && p->activate(p, kSampleRate, 1, kMaxFrames));

    // The test synth's state with a 400 ms hold of the callback lock.
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><ClapTestSynth Gain="0.5" Wave="0" Mute="0" HoldMs="400"/>)";
    // The length counts the text's terminating null byte.
    const auto length = static_cast<std::uint32_t>(text.size() + 1);
    const std::uint32_t magic = 0x21324356;
    // Eight header bytes, a 32-bit marker and a 32-bit length, come before the text itself.
    std::vector<char> heldState(8 + length);
    std::memcpy(heldState.data(), &magic, 4);
    std::memcpy(heldState.data() + 4, &length, 4);
    std::memcpy(heldState.data() + 8, text.c_str(), length);

    std::atomic<int> phase{0}; // 1 while the restore runs, 2 once it has returned
    std::vector<float> during, after;
    double blockMs = 1e9;
    std::thread audio(
        [&]
        {
            // Registers this thread as the audio thread before start_processing, which is refused
            // from other threads.
            host.audioThread = std::this_thread::get_id();
            if (!p->start_processing(p))
                return;
            // Waits until the main thread is about to start the restore.
            while (phase.load() == 0)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // well inside the hold

            InputEvents note;
            note.noteOn(0, 69, 1.0);
            const auto start = std::chrono::steady_clock::now();
            instance->process(kMaxFrames, note);
            // Measures how long the block took, to show it did not wait for the lock.
            blockMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            during = instance->output[0];

            while (phase.load() != 2)
                std::this_thread::yield();
            instance->process(kMaxFrames, InputEvents{});
            after = instance->output[0];
            p->stop_processing(p);
        });

    phase = 1;
    // Runs on the main thread and holds the callback lock for 400 ms.
    EXPECT_TRUE(instance->loadState(heldState));
    phase = 2;
    audio.join();

    ASSERT_EQ(during.size(), kMaxFrames);
    EXPECT_EQ(peak(during), 0.0f);
    EXPECT_LT(blockMs, 200.0); // returned while the restore still held the lock
    // The note from the silent block sounds here at full level, 0.5.
    EXPECT_NEAR(peak(after), 0.5f, 0.01f);
}

TEST_F(ClapAdapter, CallsOnTheWrongThreadAreRefused)
{
    auto instance = create();
    const auto* p = instance->get();

    // While the host claims this is not the main thread, main-thread calls are refused.
    host.claimNotMainThread = true;
    EXPECT_FALSE(p->init(p));
    host.claimNotMainThread = false;
    ASSERT_TRUE(p->init(p));

    host.claimNotMainThread = true;
    EXPECT_FALSE(p->activate(p, kSampleRate, 1, kMaxFrames));
    MemoryOStream out;
    EXPECT_FALSE(instance->state()->save(p, out.get()));
    EXPECT_FALSE(instance->gui()->create(p, CLAP_WINDOW_API_X11, false));
    host.claimNotMainThread = false;

    // A real second thread is neither the main thread nor (here) the audio thread.
    bool activatedOnWorker = true;
    // A fresh worker thread is neither the main thread nor the audio thread, so activate fails.
    std::thread([&] { activatedOnWorker = p->activate(p, kSampleRate, 1, kMaxFrames); }).join();
    EXPECT_FALSE(activatedOnWorker);

    ASSERT_TRUE(p->activate(p, kSampleRate, 1, kMaxFrames));
    host.audioThread = std::thread::id(); // no audio thread yet: the main thread may not start processing
    EXPECT_FALSE(p->start_processing(p));

    // Processing on a separate audio thread, as hosts do.
    clap_process_status status = CLAP_PROCESS_ERROR;
    std::thread audio(
        [&]
        {
            host.audioThread = std::this_thread::get_id();
            InputEvents notes;
            notes.noteOn(0, 60, 1.0);
            if (p->start_processing(p))
                status = instance->process(256, notes);
            p->stop_processing(p);
        });
    audio.join();
    EXPECT_EQ(status, CLAP_PROCESS_CONTINUE);
    EXPECT_GT(peak(instance->output[0]), 0.1f);
}

TEST_F(ClapAdapter, HostWithoutExtensionsIsServed)
{
    // With none of these host extensions offered, the instance must still process, apply
    // parameters and round-trip its state.
    host.offerThreadCheck = host.offerParams = host.offerTimers = host.offerFds = host.offerGui = false;
    auto instance = started();
    InputEvents events;
    events.noteOn(0, 60, 1.0);
    events.paramValue(10, instance->paramId("Gain"), 1.0);
    ASSERT_EQ(instance->process(128, events), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(instance->loadState(instance->saveState()));
}

TEST_F(ClapAdapter, EditorResizingItselfAsksTheHost)
{
    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p));
    const auto* gui = instance->gui();
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    // Sets the scale to 1.5, which multiplies every size the host sees.
    ASSERT_TRUE(gui->set_scale(p, 1.5));

    // The test editor grows by a fifth per step of the wave parameter.
    InputEvents events;
    // Wave 2 grows the editor by two fifths: 400 x 300 becomes 560 x 420, and at scale 1.5 that is
    // 840 x 630.
    events.paramValue(0, instance->paramId("Wave"), 2.0);
    instance->params()->flush(p, events.get(), nullptr);

    using Size = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(host.resizeRequests, (std::vector<Size>{{840u, 630u}})) << "560 x 420 at scale 1.5";
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(Size(width, height), Size(840u, 630u));
    gui->destroy(p);

    // Once the editor is destroyed, the same flush asks the host for nothing.
    instance->params()->flush(p, events.get(), nullptr);
    events.clear();
    events.paramValue(0, instance->paramId("Wave"), 0.0);
    instance->params()->flush(p, events.get(), nullptr);
    EXPECT_EQ(host.resizeRequests.size(), 1u) << "no editor, no requests";
}

TEST_F(ClapAdapter, GuiSizeCalls)
{
    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p));
    const auto* gui = instance->gui();
    std::uint32_t width = 0, height = 0;

    // Only embedded X11 is supported; floating windows and other APIs are refused.
    EXPECT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE(gui->is_api_supported(p, "cocoa", false));
    EXPECT_FALSE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(p, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->get_preferred_api(p, nullptr, &floating));

    // Before create, every size and show call fails.
    EXPECT_FALSE(gui->get_size(p, &width, &height)) << "no editor yet";
    EXPECT_FALSE(gui->can_resize(p));
    EXPECT_FALSE(gui->set_size(p, 400, 300));
    EXPECT_FALSE(gui->show(p));
    gui->destroy(p); // nothing to destroy

    EXPECT_FALSE(gui->create(p, "win32", false));
    EXPECT_FALSE(gui->create(p, nullptr, false));
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_X11, true));
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    // A second create fails while the first editor exists.
    EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_X11, false)) << "one editor at a time";
    // Creating the editor registers one host timer.
    EXPECT_EQ(host.timers.size(), 1u) << "the editor's message loop runs on a host timer";

    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 400u);
    EXPECT_EQ(height, 300u);
    EXPECT_FALSE(gui->get_size(p, nullptr, &height));
    EXPECT_TRUE(gui->can_resize(p));

    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui->get_resize_hints(p, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically && hints.preserve_aspect_ratio);
    // The cross-multiplied check requires the hint ratio to equal 400:300.
    EXPECT_EQ(hints.aspect_ratio_width * 300, hints.aspect_ratio_height * 400);
    EXPECT_FALSE(gui->get_resize_hints(p, nullptr));

    struct AdjustCase
    {
        std::uint32_t width, height, expectedWidth, expectedHeight;
    };
    // Sizes are clamped at 4:3: 5000 x 5000 falls to the 800 x 600 maximum, 10 x 10 rises to the
    // 200 x 150 minimum, and sizes in range are kept.
    for (const auto& c : {AdjustCase{400, 300, 400, 300}, AdjustCase{5000, 5000, 800, 600},
                          AdjustCase{10, 10, 200, 150}, AdjustCase{600, 450, 600, 450}})
    {
        width = c.width;
        height = c.height;
        ASSERT_TRUE(gui->adjust_size(p, &width, &height));
        EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height;
    }

    ASSERT_TRUE(gui->set_size(p, 600, 450));
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 600u);
    EXPECT_EQ(height, 450u);
    // A zero size is refused.
    EXPECT_FALSE(gui->set_size(p, 0, 0));
    EXPECT_TRUE(host.resizeRequests.empty()) << "the host's own resize is not asked back of it";

    ASSERT_TRUE(gui->set_scale(p, 2.0));
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    // get_size reports the scaled size: 600 x 450 at scale 2 is 1200 x 900.
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 900u);
    // Zero, negative, NaN and huge scales are refused.
    for (double bad : {0.0, -1.0, std::nan(""), 1e9})
        EXPECT_FALSE(gui->set_scale(p, bad)) << bad;

    EXPECT_FALSE(gui->set_parent(p, nullptr));
    clap_window_t window{};
    window.api = "cocoa";
    window.ptr = nullptr;
    EXPECT_FALSE(gui->set_parent(p, &window));
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 0;
    // A non-X11 window and an X11 handle of 0 are both refused as parents.
    EXPECT_FALSE(gui->set_parent(p, &window));

    gui->destroy(p);
    EXPECT_FALSE(gui->get_size(p, &width, &height));
    // Destroying the editor unregisters its timer and any file descriptors.
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.fds.empty());
    // A second destroy finds no editor and does nothing.
    gui->destroy(p);

    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false)) << "a second editor after the first";
    // Destroying the instance with an editor open must also release its host timer.
    instance->destroy(); // with the editor open
    EXPECT_TRUE(host.timers.empty());
}
} // namespace kav41claptest
