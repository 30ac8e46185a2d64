// KAV-41.clap as a host sees it: the full lifecycle, the sixty-four parameters with their texts, notes and parameter
// events, state into a second instance, and the editor's size calls.

#include "ClapTestHost.h"
#include "SharedObjectLinks.h"
#include "SystemFftwUser.h"
#include "tests/clap/TestModule/PresetJobsEntry.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/RealtimeCheck.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kav41claptest
{
namespace
{
constexpr const char* kPluginId = "com.Vantreo.KAV-41";
constexpr double kSampleRate = 48000.0;
constexpr std::uint32_t kBlock = 512;
constexpr int kChordBlocks = 24;  // about a quarter of a second
constexpr int kReverbBlocks = 48; // about half a second, the spring ringing through it

struct Rendered
{
    std::vector<float> left, right;
};

// Plays a C major chord from the first sample and renders `blocks` blocks.
Rendered playChord(PluginInstance& instance, int blocks, const InputEvents* extraFirstBlock = nullptr)
{
    Rendered result;
    for (int b = 0; b < blocks; ++b)
    {
        InputEvents events;
        if (b == 0)
        {
            if (extraFirstBlock != nullptr)
                events = *extraFirstBlock;
            for (int key : {60, 64, 67})
                events.noteOn(0, key, 0.8);
        }
        EXPECT_EQ(instance.process(kBlock, events), CLAP_PROCESS_CONTINUE);
        result.left.insert(result.left.end(), instance.output[0].begin(), instance.output[0].end());
        result.right.insert(result.right.end(), instance.output[1].begin(), instance.output[1].end());
    }
    return result;
}

// A product settings file with the BBD noise off, in the run's scratch data folder, while the object lives. Every
// instance draws its own noise seed, so two instances agree sample for sample only with the noise off.
class WithoutBbdNoise
{
public:
    WithoutBbdNoise()
    {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        file = std::filesystem::path(dataHome != nullptr ? dataHome : ".") / "Vantreo" / "Settings" / "KAV-41.vts";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAV-41_GLOBAL_SETTINGS BBDNoise=\"0\"/>\r\n";
    }
    ~WithoutBbdNoise()
    {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }

private:
    std::filesystem::path file;
};

double rms(const std::vector<float>& samples, std::size_t begin = 0)
{
    double sum = 0.0;
    for (auto i = begin; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return samples.size() > begin ? std::sqrt(sum / static_cast<double>(samples.size() - begin)) : 0.0;
}

} // namespace

class ClapModule : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto path = modulePathFrom("KAV41_CLAP_MODULE");
        if (!path.empty())
            module = std::make_unique<ModuleLoader>(path);
    }

    static void TearDownTestSuite() { module.reset(); }

    void SetUp() override
    {
        if (module == nullptr)
            GTEST_SKIP() << "KAV41_CLAP_MODULE is not set";
        ASSERT_TRUE(module->isLoaded()) << module->getError();
    }

    std::unique_ptr<PluginInstance> create()
    {
        auto instance = std::make_unique<PluginInstance>(*module, host, kPluginId);
        EXPECT_TRUE(*instance);
        return instance;
    }

    std::unique_ptr<PluginInstance> started()
    {
        auto instance = create();
        EXPECT_TRUE(instance->start(kSampleRate, kBlock));
        return instance;
    }

    static std::unique_ptr<ModuleLoader> module;
    TestHost host;
};

std::unique_ptr<ModuleLoader> ClapModule::module;

TEST_F(ClapModule, DescriptorAndWrongId)
{
    const auto* factory = module->getFactory();
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const auto* d = factory->get_plugin_descriptor(factory, 0);
    EXPECT_STREQ(d->id, "com.Vantreo.KAV-41");
    EXPECT_STREQ(d->name, "KAV-41");
    EXPECT_STREQ(d->vendor, "Vantreo");
    EXPECT_STREQ(d->version, "1.1.0");
    ASSERT_NE(d->features, nullptr);
    EXPECT_STREQ(d->features[0], "instrument");
    EXPECT_EQ(factory->create_plugin(factory, host.get(), "com.Vantreo.KAV-4"), nullptr);
}

TEST_F(ClapModule, WholeLifecycle)
{
    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p));
    ASSERT_TRUE(p->activate(p, 44100.0, 32, 1024));
    ASSERT_TRUE(p->start_processing(p));
    InputEvents events;
    events.noteOn(0, 60, 1.0);
    ASSERT_EQ(instance->process(1024, events), CLAP_PROCESS_CONTINUE);
    p->stop_processing(p);
    p->reset(p);
    p->deactivate(p);
    ASSERT_TRUE(p->activate(p, kSampleRate, 1, 256));
    ASSERT_TRUE(p->start_processing(p));
    ASSERT_EQ(instance->process(256, InputEvents{}), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(instance->process(100, InputEvents{}, 1), CLAP_PROCESS_CONTINUE) << "mono, short block";
    ASSERT_EQ(instance->process(1000, InputEvents{}), CLAP_PROCESS_CONTINUE) << "longer than announced";
    instance->destroy(); // while processing
}

TEST_F(ClapModule, SixtyFourParametersWithNamesAndTexts)
{
    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p));
    const auto* params = instance->params();
    ASSERT_EQ(params->count(p), 64u);

    std::set<clap_id> ids;
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < 64; ++i)
    {
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(p, i, &info));
        SCOPED_TRACE(info.name);
        EXPECT_NE(info.name[0], 0);
        ids.insert(info.id);
        names.insert(info.name);
        EXPECT_LE(info.min_value, info.default_value);
        EXPECT_LE(info.default_value, info.max_value);

        double value = -1.0;
        ASSERT_TRUE(params->get_value(p, info.id, &value));
        EXPECT_GE(value, info.min_value);
        EXPECT_LE(value, info.max_value);

        // Every value's text reads back to a value with the same text.
        for (double v : {info.min_value, info.default_value, info.max_value})
        {
            const auto text = instance->valueText(info.id, v);
            EXPECT_NE(text, "<refused>");
            double back = -1.0;
            ASSERT_TRUE(params->text_to_value(p, info.id, text.c_str(), &back)) << text;
            EXPECT_EQ(instance->valueText(info.id, back), text);
        }

        if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
        {
            EXPECT_EQ(info.min_value, 0.0);
            EXPECT_EQ(info.max_value, std::round(info.max_value));
            EXPECT_EQ(info.default_value, std::round(info.default_value));
        }
    }
    EXPECT_EQ(ids.size(), 64u) << "unique ids";
    EXPECT_EQ(names.size(), 64u) << "unique names";

    // Ids are the same in another instance.
    auto other = create();
    ASSERT_TRUE(other->get()->init(other->get()));
    for (std::uint32_t i = 0; i < 64; ++i)
    {
        clap_param_info_t a{}, b{};
        ASSERT_TRUE(params->get_info(p, i, &a));
        ASSERT_TRUE(other->params()->get_info(other->get(), i, &b));
        EXPECT_EQ(a.id, b.id);
    }

    struct DefaultText
    {
        const char* name;
        const char* text;
        bool stepped;
    };
    const DefaultText defaults[] = {
        {"Vibrato Rate", "3.46Hz", false},
        {"Vibrato Wave", "SINE", true},
        {"Ensemble Mode", "I", true},
        {"Volume", nullptr, false},
    };
    for (const auto& c : defaults)
    {
        SCOPED_TRACE(c.name);
        const auto id = instance->paramId(c.name);
        ASSERT_NE(id, CLAP_INVALID_ID);
        double value = 0.0;
        ASSERT_TRUE(params->get_value(p, id, &value));
        if (c.text != nullptr)
        {
            EXPECT_EQ(instance->valueText(id, value), c.text);
        }

        clap_param_info_t info{};
        for (std::uint32_t i = 0; i < 64; ++i)
            if (params->get_info(p, i, &info) && info.id == id)
                break;
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, c.stepped);
    }

    const auto wave = instance->paramId("Vibrato Wave");
    std::set<std::string> waveTexts;
    for (double v : {0.0, 1.0, 2.0})
        waveTexts.insert(instance->valueText(wave, v));
    EXPECT_EQ(waveTexts, (std::set<std::string>{"S&H", "SQUARE", "SINE"}));
}

TEST_F(ClapModule, ChordPlaysFiniteAudio)
{
    auto instance = started();
    const auto audio = playChord(*instance, kChordBlocks);
    for (const auto* channel : {&audio.left, &audio.right})
    {
        EXPECT_GT(rms(*channel, kBlock), 1e-3);
        for (float sample : *channel)
            ASSERT_TRUE(std::isfinite(sample) && std::abs(sample) <= 3.0f);
    }
}

TEST_F(ClapModule, ParameterEventsReachTheSound)
{
    auto instance = started();
    const auto volume = instance->paramId("Volume");
    ASSERT_NE(volume, CLAP_INVALID_ID);
    clap_param_info_t info{};
    for (std::uint32_t i = 0; i < 64; ++i)
        if (instance->params()->get_info(instance->get(), i, &info) && info.id == volume)
            break;

    auto loud = playChord(*instance, 8);
    ASSERT_GT(rms(loud.left, 4 * kBlock), 1e-3);

    InputEvents silence;
    silence.paramValue(100, volume, info.min_value);
    ASSERT_EQ(instance->process(kBlock, silence), CLAP_PROCESS_CONTINUE);
    for (int b = 0; b < 4; ++b)
        ASSERT_EQ(instance->process(kBlock, InputEvents{}), CLAP_PROCESS_CONTINUE);
    EXPECT_LT(rms(instance->output[0]), 1e-4 * rms(loud.left, 4 * kBlock) + 1e-7);

    double value = -1.0;
    ASSERT_TRUE(instance->params()->get_value(instance->get(), volume, &value));
    EXPECT_EQ(value, info.min_value);
}

TEST_F(ClapModule, ProcessDoesNotAllocate)
{
    auto instance = started();
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 100.0;

    InputEvents blocks[3];
    for (int key : {48, 55, 60, 64})
        blocks[0].noteOn(static_cast<std::uint32_t>(key), key, 0.9);
    blocks[1].paramValue(32, instance->paramId("Tone"), 0.2);
    blocks[1].paramValue(200, instance->paramId("Vibrato Wave"), 0.0);
    blocks[1].midi(300, 0xb0, 1, 64); // mod wheel
    blocks[2].noteOff(0, 48);
    blocks[2].midi(10, 0xe0, 0, 80); // pitch bend

    ASSERT_EQ(instance->process(kBlock, InputEvents{}, 2, nullptr, &transport), CLAP_PROCESS_CONTINUE);
    kav41test::ScopedRealtimeCheck probe;
    for (const auto& events : blocks)
        ASSERT_EQ(instance->process(kBlock, events, 2, nullptr, &transport), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(probe.allocations(), 0);
    // No lock count here: the render merges the on-screen keyboard through juce::MidiKeyboardState, which locks its
    // own (uncontended) critical section each block. The adapter's own path is lock-free (ClapAdapter tests).
}

TEST_F(ClapModule, StateIntoSecondInstanceGivesSameParametersAndOutput)
{
    // The random sources the chord reaches (the ensemble noise; vibrato and drift stay deterministic here) are off,
    // so the restored instance must sound exactly like its source.
    const WithoutBbdNoise noNoise;
    auto source = create();
    ASSERT_TRUE(source->get()->init(source->get()));
    const auto* params = source->params();

    // A few values away from their defaults: a float, a choice, a bool-like switch.
    InputEvents settings;
    settings.paramValue(0, source->paramId("Vibrato Rate"), 0.8);
    settings.paramValue(0, source->paramId("Vibrato Wave"), 1.0);
    settings.paramValue(0, source->paramId("Tone"), 0.3);
    settings.paramValue(0, source->paramId("Oscillators Drift Amount"), 0.0);
    params->flush(source->get(), settings.get(), nullptr);

    const auto state = source->saveState();
    ASSERT_GT(state.size(), 100u);

    auto target = create();
    ASSERT_TRUE(target->get()->init(target->get()));
    ASSERT_TRUE(target->loadState(state));

    for (std::uint32_t i = 0; i < 64; ++i)
    {
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(source->get(), i, &info));
        double a = -1.0, b = -2.0;
        ASSERT_TRUE(params->get_value(source->get(), info.id, &a));
        ASSERT_TRUE(target->params()->get_value(target->get(), info.id, &b));
        EXPECT_EQ(a, b) << info.name;
    }

    MemoryIStream failing(state, 7, state.size() / 2);
    EXPECT_FALSE(target->state()->load(target->get(), failing.get()));

    ASSERT_TRUE(source->get()->activate(source->get(), kSampleRate, 1, kBlock));
    ASSERT_TRUE(source->get()->start_processing(source->get()));
    ASSERT_TRUE(target->get()->activate(target->get(), kSampleRate, 1, kBlock));
    ASSERT_TRUE(target->get()->start_processing(target->get()));
    const auto a = playChord(*source, 8), b = playChord(*target, 8);
    EXPECT_GT(rms(a.left, kBlock), 1e-3);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// Two states that are each silent, but not when mixed: A bypasses the instrument at full volume, B plays it at
// volume 0. The main thread restores them in turn while an audio thread plays a held chord; a restore that ran
// inside a block (parameters half A and half B, the echo cleared under the render) would be heard. Under the
// ThreadSanitizer build (scripts/tsan.sh) the same overlap is reported as a race.
TEST_F(ClapModule, StateLoadsWhileAnAudioThreadProcesses)
{
    auto makeState = [&](double bypass, double volume)
    {
        auto source = create();
        EXPECT_TRUE(source->get()->init(source->get()));
        InputEvents settings;
        settings.paramValue(0, source->paramId("Bypass"), bypass);
        settings.paramValue(0, source->paramId("Volume"), volume);
        for (const char* unit : {"Echo Enable", "Drive Enable", "Phaser Enable", "Spring Enable"})
            settings.paramValue(0, source->paramId(unit), 0.0);
        source->params()->flush(source->get(), settings.get(), nullptr);
        return source->saveState();
    };
    const auto bypassedLoud = makeState(0.0, 1.0), playingSilent = makeState(1.0, 0.0);

    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p));
    ASSERT_TRUE(instance->loadState(playingSilent));
    ASSERT_TRUE(p->activate(p, kSampleRate, 1, kBlock));

    constexpr int kRestores = 60;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0}; // 1 once processing, -1 when start_processing refused
    std::atomic<int> blocks{0}, audibleBlocks{0};
    std::atomic<float> loudest{0.0f};
    std::thread audio(
        [&]
        {
            host.audioThread = std::this_thread::get_id();
            started = p->start_processing(p) ? 1 : -1;
            if (started < 0)
                return;
            InputEvents chord;
            for (int key : {48, 60, 64, 67, 72})
                chord.noteOn(0, key, 1.0);
            for (int b = 0; !stop; ++b)
            {
                EXPECT_EQ(instance->process(kBlock, b == 0 ? chord : InputEvents{}), CLAP_PROCESS_CONTINUE);
                float peak = 0.0f;
                for (const auto& channel : instance->output)
                    for (float sample : channel)
                        peak = std::max(peak, std::isfinite(sample) ? std::abs(sample) : 1e9f);
                if (peak > 0.0f)
                    ++audibleBlocks;
                loudest = std::max(loudest.load(), peak);
                ++blocks;
            }
            p->stop_processing(p);
        });

    while (started == 0)
        std::this_thread::yield();
    for (int i = 0; i < kRestores && started > 0; ++i)
    {
        EXPECT_TRUE(instance->loadState(i % 2 == 0 ? bypassedLoud : playingSilent));
        const int target = blocks.load() + 2;
        while (blocks.load() < target)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();

    ASSERT_EQ(started, 1);
    EXPECT_GE(blocks.load(), 2 * kRestores); // the chord was held across every restore
    EXPECT_EQ(audibleBlocks.load(), 0) << "loudest sample " << loudest.load();
    double volume = -1.0;
    ASSERT_TRUE(instance->params()->get_value(p, instance->paramId("Volume"), &volume));
    EXPECT_EQ(volume, 0.0);
}

// The module carries FFTW inside: loading it needs no libfftw3f, and none of FFTW's symbols (fftwf_, and the Fortran
// sfftw_ entry points) is in its dynamic symbol table, where the host or another module could bind to them or they to
// another FFTW. The entry point stays the one symbol it exports.
TEST_F(ClapModule, CarriesItsOwnFftwAndExportsNoneOfIt)
{
    const auto links = kav41test::SharedObjectLinks::read(modulePathFrom("KAV41_CLAP_MODULE"));
    ASSERT_TRUE(links.valid);
    EXPECT_NE(std::find(links.needed.begin(), links.needed.end(), "libc.so.6"), links.needed.end());
    for (const auto& library : links.needed)
        EXPECT_EQ(library.find("fftw"), std::string::npos) << library;

    std::vector<std::string> exported;
    for (const auto& symbol : links.symbols)
    {
        EXPECT_EQ(symbol.name.find("fftw"), std::string::npos) << symbol.name;
        if (symbol.defined)
            exported.push_back(symbol.name);
    }
    EXPECT_EQ(exported, std::vector<std::string>{"clap_entry"});
}

// Another FFTW user in the host process forgets FFTW's wisdom and measures plans of its own between two instances.
// The module's FFT is its own: the later instance sounds exactly like the earlier one, and the module's planning
// leaves the other user's wisdom as it was.
TEST_F(ClapModule, AnotherFftwUserInTheProcessChangesNeitherTheSoundNorIsChangedByIt)
{
    const WithoutBbdNoise noNoise;
    auto render = [this](double springEnable)
    {
        auto instance = create();
        const auto* p = instance->get();
        EXPECT_TRUE(p->init(p));
        InputEvents settings;
        settings.paramValue(0, instance->paramId("Spring Enable"), springEnable);
        instance->params()->flush(p, settings.get(), nullptr);
        EXPECT_TRUE(p->activate(p, kSampleRate, 1, kBlock));
        EXPECT_TRUE(p->start_processing(p));
        return playChord(*instance, kReverbBlocks);
    };

    const auto before = render(1.0);
    EXPECT_TRUE(before.left != render(0.0).left) << "the spring, and with it the FFT, is not heard";

    const auto otherUsersWisdom = kav41test::SystemFftwUser::forgetWisdomAndMeasurePlans();
    const auto after = render(1.0);
    EXPECT_GT(rms(after.left, kBlock), 1e-3);
    EXPECT_TRUE(after.left == before.left && after.right == before.right) << "the later instance sounds different";
    EXPECT_TRUE(kav41test::SystemFftwUser::wisdom() == otherUsersWisdom)
        << "the module's planning changed the other's wisdom";
}

TEST_F(ClapModule, GuiSizeCalls)
{
    auto instance = create();
    const auto* p = instance->get();
    ASSERT_TRUE(p->init(p));
    const auto* gui = instance->gui();
    ASSERT_NE(gui, nullptr);

    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui->get_size(p, &width, &height)) << "before create";
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));

    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_GT(width, 100u);
    EXPECT_GT(height, 100u);
    const auto baseWidth = width, baseHeight = height;

    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui->get_resize_hints(p, &hints));
    EXPECT_EQ(gui->can_resize(p), hints.can_resize_horizontally || hints.can_resize_vertically);

    width = baseWidth * 3 / 2;
    height = baseHeight;
    if (gui->can_resize(p))
    {
        ASSERT_TRUE(gui->adjust_size(p, &width, &height));
        EXPECT_TRUE(gui->set_size(p, width, height));
        std::uint32_t w = 0, h = 0;
        ASSERT_TRUE(gui->get_size(p, &w, &h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        ASSERT_TRUE(gui->set_size(p, baseWidth, baseHeight));
    }
    else
    {
        EXPECT_FALSE(gui->adjust_size(p, &width, &height));
        EXPECT_TRUE(gui->set_size(p, baseWidth, baseHeight)) << "the current size is accepted";
        EXPECT_FALSE(gui->set_size(p, baseWidth + 10, baseHeight));
    }

    ASSERT_TRUE(gui->set_scale(p, 1.5));
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_NEAR(width, baseWidth * 1.5, 1.0);
    EXPECT_NEAR(height, baseHeight * 1.5, 1.0);
    EXPECT_FALSE(gui->set_scale(p, 0.0));

    gui->destroy(p);
    EXPECT_FALSE(gui->get_size(p, &width, &height));
}

namespace
{
constexpr int kUnloadWarmUpCycles = 2; // the host's own first-use set-up (its allocator arenas, the loader's caches)
constexpr int kUnloadMeasuredCycles = 8;
// Measured per cycle: the test module 7 kB resident and 3 kB allocated (the allocator's per-thread cache filling),
// KAV-41 21 kB and 6 kB; a module that leaves FFTW's planner behind 245 kB and 163 kB.
constexpr double kUnloadHeapBoundKilobytes = 16.0;
constexpr double kUnloadResidentMarginKilobytes = 48.0; // over the test module's
constexpr double kUnloadFftStateKilobytes = 50.0;       // FFTW's planner, wisdom and shared tables: about 120 kB
constexpr int kSoundCycles = 3;                         // loads in a row, each unloaded before the next

// What a host does with a module it scans, or loads for a session and drops again: load it, play a chord through
// an instance with the spring on (where the module has one), destroy the instance and unload the module. The heap the
// unloading gave back goes to heapFreedByUnloadKilobytes when given.
Rendered loadPlayAndUnload(const std::string& path, double* heapFreedByUnloadKilobytes = nullptr)
{
    TestHost host;
    auto module = std::make_unique<ModuleLoader>(path);
    EXPECT_TRUE(module->isLoaded()) << module->getError();
    if (!module->isLoaded())
        return {};

    PluginInstance instance(*module, host, kPluginId);
    const auto* p = instance.get();
    EXPECT_TRUE(instance && p->init(p));
    if (!instance)
        return {};
    if (const auto spring = instance.paramId("Spring Enable"); spring != CLAP_INVALID_ID)
    {
        InputEvents settings;
        settings.paramValue(0, spring, 1.0);
        instance.params()->flush(p, settings.get(), nullptr);
    }
    EXPECT_TRUE(p->activate(p, kSampleRate, 1, kBlock));
    EXPECT_TRUE(p->start_processing(p));
    auto rendered = playChord(instance, kReverbBlocks);
    p->stop_processing(p);
    p->deactivate(p);
    instance.destroy();

    const double heapBeforeUnload = kav41test::heapInUseMegabytes();
    module.reset();
    if (heapFreedByUnloadKilobytes != nullptr)
        *heapFreedByUnloadKilobytes = (heapBeforeUnload - kav41test::heapInUseMegabytes()) * 1024.0;
    return rendered;
}
} // namespace

// Plug-in scanners, hosts that unload plug-ins a session does not use, and a session reopened load and unload a module
// many times in one process. Each cycle here loads the module, plays it, destroys its instance and unloads it; the
// process must grow no more per cycle than with the project's test module, built through the same adapter and entry.
TEST(ClapModuleUnload, LoadingPlayingAndUnloadingLeavesNothingBehind)
{
    const auto product = modulePathFrom("KAV41_CLAP_MODULE"), floor = modulePathFrom("KAV41_CLAP_TEST_MODULE");
    if (product.empty() || floor.empty())
        GTEST_SKIP() << "KAV41_CLAP_MODULE or KAV41_CLAP_TEST_MODULE is not set";
    ASSERT_FALSE(kav41test::isMapped(product) || kav41test::isMapped(floor)) << "a module is held open already";

    const auto measure = [](const std::string& path)
    {
        bool unmapped = true;
        const auto growth =
            kav41test::growthPerCycle(kUnloadWarmUpCycles, kav41test::measuredCyclesOr(kUnloadMeasuredCycles),
                                      [&]
                                      {
                                          EXPECT_GT(rms(loadPlayAndUnload(path).left, kBlock), 1e-3);
                                          unmapped = unmapped && !kav41test::isMapped(path);
                                      });
        EXPECT_TRUE(unmapped) << path << " stays mapped after dlclose: the cycles measure nothing";
        std::cout << path << ": " << growth.residentKilobytes << " kB resident, " << growth.heapKilobytes
                  << " kB allocated per cycle\n";
        return growth;
    };

    const auto testModule = measure(floor);
    const auto kav41 = measure(product);
    EXPECT_LT(kav41.heapKilobytes, kUnloadHeapBoundKilobytes) << "allocations outlive the module";
    EXPECT_LT(kav41.residentKilobytes, testModule.residentKilobytes + kUnloadResidentMarginKilobytes)
        << "the process grows by more than the test module's " << testModule.residentKilobytes << " kB a cycle";
}

// A module the loader keeps mapped (another handle on it, or a loader that never unmaps) gives its FFT state back at
// deinit all the same, and starts again at its next init: the state comes back with the same stored plans, so it
// sounds exactly as before.
TEST(ClapModuleUnload, AModuleKeptMappedSoundsTheSameAfterDeinitAndInit)
{
    const auto product = modulePathFrom("KAV41_CLAP_MODULE");
    if (product.empty())
        GTEST_SKIP() << "KAV41_CLAP_MODULE is not set";

    const WithoutBbdNoise noNoise;
    void* keep = dlopen(product.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keep, nullptr) << dlerror();
    double freedByFirstUnload = 0.0, freedBySecondUnload = 0.0;
    const auto first = loadPlayAndUnload(product, &freedByFirstUnload);
    const auto second = loadPlayAndUnload(product, &freedBySecondUnload);
    EXPECT_TRUE(kav41test::isMapped(product));
    dlclose(keep);

    EXPECT_GT(std::min(freedByFirstUnload, freedBySecondUnload), kUnloadFftStateKilobytes)
        << "deinit kept the module's FFT state";
    EXPECT_GT(rms(first.left, kBlock), 1e-3);
    EXPECT_TRUE(second.left == first.left && second.right == first.right) << "the module sounds different";
}

// A module unloaded and loaded again sounds as it did at its first load: nothing of a load carries into the next. CTest
// also runs these cycles under valgrind (clap_module_unload_leaks), where none may leave memory that nothing points to.
TEST(ClapModuleUnload, EveryLoadSoundsLikeTheFirst)
{
    const auto product = modulePathFrom("KAV41_CLAP_MODULE");
    if (product.empty())
        GTEST_SKIP() << "KAV41_CLAP_MODULE is not set";
    ASSERT_FALSE(kav41test::isMapped(product)) << "the module is held open already";

    const WithoutBbdNoise noNoise;
    const auto first = loadPlayAndUnload(product);
    EXPECT_GT(rms(first.left, kBlock), 1e-3);
    for (int load = 2; load <= kav41test::measuredCyclesOr(kSoundCycles); ++load)
    {
        const auto again = loadPlayAndUnload(product);
        EXPECT_FALSE(kav41test::isMapped(product)) << "load " << load;
        EXPECT_TRUE(again.left == first.left && again.right == first.right) << "load " << load << " sounds different";
    }
}

namespace
{
using Clock = std::chrono::steady_clock;
using kav41test::millisecondsSince;
using kav41test::waitUntil;

constexpr int kDeletedBankFiles = 400;
constexpr int kSlowRemovalStepMs = 20; // the delete's removal: 8 s in all, 4 s for a bank of 200
constexpr int kSmallDeletedBankFiles = 200;
constexpr const char* kRootAfterDelete = "Kept, Replaced";
constexpr int kSlowImportRemovalMs = 20000;
constexpr int kReleaseDuringUnloadMs = 300;
constexpr int kModuleExitWaitMs = 5000;                            // ModuleThreads.h
constexpr int kReleasePastTheExitWaitMs = kModuleExitWaitMs + 500; // after the unload began
constexpr int kThreadsEndTimeoutMs = 10000;
constexpr int kChildTimeoutMs = 60000;
constexpr auto kLingerAfterUnload = std::chrono::milliseconds(300); // long enough for code run after unmapping to crash

// A root of bank folders in the run's scratch data folder, removed with the object: "Deleted" (many presets),
// "Replaced" and "Kept".
class PresetRootOnDisk
{
public:
    explicit PresetRootOnDisk(int deletedBankFiles = kDeletedBankFiles)
    {
        static int count = 0;
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        folder = std::filesystem::path(dataHome != nullptr ? dataHome : ".") /
                 ("unload-presets-" + std::to_string(++count)) / "Presets";
        writeBank("Deleted", deletedBankFiles);
        writeBank("Replaced", 20);
        writeBank("Kept", 20);
    }
    ~PresetRootOnDisk()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder.parent_path(), ignored);
    }

    // What the root holds, by name (kRootAfterDelete once the bank "Deleted" is gone whole).
    std::string entries() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return kav41test::joinedNames(names);
    }

    std::filesystem::path folder;

private:
    void writeBank(const std::string& bank, int presets)
    {
        for (int i = 0; i < presets; ++i)
        {
            const auto category = folder / bank / ("Category " + std::to_string(i % 4));
            std::filesystem::create_directories(category);
            std::ofstream(category / ("Preset " + std::to_string(i) + ".vtp"))
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAV-41_SETTINGS Volume=\"0.5\"/>\r\n";
        }
    }
};

// A pipe whose read end the module's jobs block on; closing the write end releases every read at once.
class HeldReads
{
public:
    HeldReads()
    {
        if (::pipe(fds) != 0)
            fds[0] = fds[1] = -1;
    }
    ~HeldReads()
    {
        release();
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    int readEnd() const { return fds[0]; }
    void release()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }

private:
    int fds[2] = {-1, -1};
};

// The test module's entry that starts preset jobs in it; null when the module does not export it.
Kav41TestStartPresetJobsFunction findPresetJobsEntry(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    auto* entry = reinterpret_cast<Kav41TestStartPresetJobsFunction>(dlsym(handle, "kav41TestStartPresetJobs"));
    dlclose(handle); // the host's own handle keeps it loaded
    return entry;
}

struct UnloadCase
{
    const char* what;
    bool deleteBank, importReplacingBank, scan;
    int releaseScanAfterMs; // after the unload began; negative: only once it has returned
    bool staysMapped;
    // A wrapper and the host both init the module: the wrapper's deinit comes while the host's instance works on.
    bool nestedInit = false;
    bool deinit = true; // false: the host unloads the module without calling deinit
    int deletedBankFiles = kDeletedBankFiles;
};

// What a child process that ran a case saw, written back to the test through a pipe.
struct UnloadReport
{
    double unloadMs = -1.0;
    bool mappedAfterUnload = false;
    bool mappedWhileScanHeld = false; // the module's code, as the held scan read was released
    bool scanHeldAtRelease = false;
    bool scanReleasedBeforeUnloadReturned = false;
    bool threadsAsBefore = false; // no thread named otherwise, once every held read was released
    char threadsLeft[512] = {};
    char error[512] = {};
    // Nested init: the first deinit, what the root held once the delete had time to end, and the instance's work.
    double firstDeinitMs = -1.0;
    bool deleteUnfinishedAtFirstDeinit = false; // the root still held the bank as the first deinit returned
    char rootAfterFirstDeinit[256] = {};
    char instanceTrouble[256] = {};
};

void copyText(char* target, std::size_t size, const std::string& text)
{
    std::snprintf(target, size, "%s", text.c_str());
}

// Empty while the instance does a host's everyday work: it plays a chord and loads the state it saved; else what fails.
std::string instanceTrouble(PluginInstance& instance)
{
    const auto* p = instance.get();
    if (!p->activate(p, kSampleRate, 1, kBlock) || !p->start_processing(p))
        return "the instance does not start";

    std::vector<float> played;
    for (int b = 0; b < kChordBlocks; ++b)
    {
        InputEvents events;
        if (b == 0)
            for (int key : {60, 64, 67})
                events.noteOn(0, key, 0.8);
        if (instance.process(kBlock, events) != CLAP_PROCESS_CONTINUE)
            return "the instance does not process";
        played.insert(played.end(), instance.output[0].begin(), instance.output[0].end());
    }
    p->stop_processing(p);
    p->deactivate(p);
    if (!(rms(played, kBlock) > 1e-3))
        return "the instance plays nothing";

    const auto saved = instance.saveState();
    if (saved.empty() || !instance.loadState(saved) || instance.saveState() != saved)
        return "the instance does not load the state it saved";
    return {};
}

// One case in this process, as a host does it: load the module, start the jobs through an instance, destroy the
// instance, unload the module while the jobs run.
UnloadReport runUnloadCase(const std::string& path, const UnloadCase& c, const PresetRootOnDisk& root)
{
    UnloadReport report;
    const auto threadsBefore = kav41test::threadNames();
    // Never closed: a thread the module could not join may still read it until this process ends.
    auto& scanReads = *new HeldReads;
    {
        TestHost host;
        auto module = std::make_unique<ModuleLoader>(path);
        if (c.nestedInit && (!module->isLoaded() || !module->getEntry()->init(path.c_str())))
        {
            copyText(report.error, sizeof(report.error), "the second init failed: " + module->getError());
            return report;
        }
        auto instance = std::make_unique<PluginInstance>(*module, host, kPluginId);
        auto* startJobs = findPresetJobsEntry(path);
        if (!*instance || !instance->get()->init(instance->get()) || startJobs == nullptr)
        {
            copyText(report.error, sizeof(report.error), "no instance or no preset jobs entry: " + module->getError());
            return report;
        }

        const auto rootText = root.folder.string();
        const Kav41TestPresetJobs jobs{rootText.c_str(),
                                       c.deleteBank,
                                       kSlowRemovalStepMs,
                                       -1,
                                       c.importReplacingBank,
                                       kSlowImportRemovalMs,
                                       c.scan ? scanReads.readEnd() : -1};
        copyText(report.error, sizeof(report.error), startJobs(&jobs));

        if (c.nestedInit)
        {
            const auto deinitStart = Clock::now();
            module->getEntry()->deinit();
            report.deleteUnfinishedAtFirstDeinit = root.entries() != kRootAfterDelete;
            report.firstDeinitMs = millisecondsSince(deinitStart);
            waitUntil([&root]
                      { return root.entries() == kRootAfterDelete && !kav41test::hasThread("Preset Deletion"); },
                      kThreadsEndTimeoutMs);
            copyText(report.rootAfterFirstDeinit, sizeof(report.rootAfterFirstDeinit), root.entries());
            copyText(report.instanceTrouble, sizeof(report.instanceTrouble), instanceTrouble(*instance));
        }
        instance.reset();
        if (!c.deinit)
            module->skipDeinit();

        // Released with the module's code looked at first: a scan's read returning into unmapped code crashes.
        std::atomic<bool> scanReleased{false}; // set before the release, so an unload it ends finds it set
        const auto releaseScan = [&scanReads, &report, &path, &scanReleased]
        {
            report.mappedWhileScanHeld = kav41test::isMapped(path);
            report.scanHeldAtRelease = kav41test::hasThread("Preset Scanner");
            scanReleased = true;
            scanReads.release();
        };
        std::thread releaser;
        if (c.releaseScanAfterMs >= 0)
            releaser = std::thread(
                [releaseScan, c]
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseScanAfterMs));
                    releaseScan();
                });
        const auto unloadStart = Clock::now();
        module.reset();
        report.scanReleasedBeforeUnloadReturned = scanReleased;
        report.unloadMs = millisecondsSince(unloadStart);
        if (releaser.joinable())
            releaser.join();
        else if (c.scan)
            releaseScan();
    }

    report.mappedAfterUnload = kav41test::isMapped(path);
    scanReads.release();
    report.threadsAsBefore =
        waitUntil([&] { return kav41test::threadsNamedOtherThan(threadsBefore).empty(); }, kThreadsEndTimeoutMs);
    std::this_thread::sleep_for(kLingerAfterUnload);
    if (!report.threadsAsBefore)
        copyText(report.threadsLeft, sizeof(report.threadsLeft),
                 kav41test::joinedNames(kav41test::threadsNamedOtherThan(threadsBefore)));
    return report;
}

struct ChildOutcome
{
    bool exited = false; // by itself, with status 0; not by a signal
    int exitStatus = -1, signal = 0;
    bool hung = false;
    UnloadReport report;
};

// Runs the case in a child process of its own: a module kept mapped stays so for the rest of its process, and a crash
// ends only the child.
ChildOutcome runInChild(const std::string& path, const UnloadCase& c, const PresetRootOnDisk& root)
{
    ChildOutcome outcome;
    int reportPipe[2];
    if (::pipe(reportPipe) != 0)
        return outcome;

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(reportPipe[0]);
        const auto report = runUnloadCase(path, c, root);
        const bool written = ::write(reportPipe[1], &report, sizeof(report)) == static_cast<ssize_t>(sizeof(report));
        // An ordinary exit, as a host's: the code a module keeps mapped ends its own threads at the end of the process.
        std::exit(written ? 0 : 1);
    }
    ::close(reportPipe[1]);

    int status = 0;
    const bool ended =
        child > 0 && waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, kChildTimeoutMs);
    if (child > 0 && !ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        outcome.hung = true;
    }
    outcome.exited = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.exitStatus = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = ended && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (::read(reportPipe[0], &outcome.report, sizeof(outcome.report)) != static_cast<ssize_t>(sizeof(UnloadReport)))
        outcome.report = {};
    ::close(reportPipe[0]);
    return outcome;
}
} // namespace

// A host unloads the module while the preset library's jobs still run in it: a window closed during a delete, an
// import or a scan, then the instance destroyed and the module unloaded. The module's exit stops its threads and
// joins them, so the unload returns at once, nothing of the module runs on, and its code goes. A job held in a system
// call past the exit's wait keeps the code mapped instead: the process goes on, and the thread ends once the call
// returns. So does a job of a module unloaded without its exit, however long it is held.
// A wrapper and the host may both init the module: the first deinit leaves the host's instance and the jobs running
// (a delete removes its whole bank), and the last joins them.
// CTest also runs these rows under valgrind (clap_module_unload_jobs_leaks), where no child may lose memory.
TEST(ClapModuleUnload, PresetJobsRunningAtUnloadEndBeforeTheCodeGoes)
{
    const auto path = modulePathFrom("KAV41_CLAP_TEST_MODULE");
    if (path.empty())
        GTEST_SKIP() << "KAV41_CLAP_TEST_MODULE is not set";
    ASSERT_FALSE(kav41test::isMapped(path)) << "the module is held open already";

    const UnloadCase cases[] = {
        {"a delete removing its bank", true, false, false, -1, false},
        {"an import removing the bank it replaced", false, true, false, -1, false},
        {"a scan held in a read, released while the unload waits", false, false, true, kReleaseDuringUnloadMs, false},
        {"a delete, an import and a held scan", true, true, true, kReleaseDuringUnloadMs, false},
        {"a scan held in a read past the unload's wait", false, false, true, -1, true},
        {"init twice, a delete, deinit once while the instance works", true, false, false, -1, false, true, true,
         kSmallDeletedBankFiles},
        {"a scan held past the exit's wait, the module unloaded without deinit", false, false, true,
         kReleasePastTheExitWaitMs, true, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PresetRootOnDisk root(c.deletedBankFiles);
        const auto outcome = runInChild(path, c, root);
        const auto& report = outcome.report;
        std::cout << c.what << ": unloaded in " << report.unloadMs << " ms";
        if (c.nestedInit)
            std::cout << " (the first deinit took " << report.firstDeinitMs << " ms)";
        std::cout << "\n";

        EXPECT_FALSE(outcome.hung);
        EXPECT_TRUE(outcome.exited) << "the host process ended with status " << outcome.exitStatus << ", signal "
                                    << outcome.signal;
        EXPECT_STREQ(report.error, "");
        EXPECT_GE(report.unloadMs, 0.0);
        EXPECT_EQ(report.mappedAfterUnload, c.staysMapped);
        if (c.scan)
        {
            EXPECT_TRUE(report.mappedWhileScanHeld && report.scanHeldAtRelease)
                << "the scan was " << (report.scanHeldAtRelease ? "" : "not ") << "held and the module "
                << (report.mappedWhileScanHeld ? "" : "not ") << "mapped as the read was released";
        }
        if (c.scan && c.releaseScanAfterMs >= 0)
        {
            // The exit waits for the scan it asked to stop; an unload without the exit waits for nothing.
            EXPECT_EQ(report.scanReleasedBeforeUnloadReturned, c.deinit)
                << (c.deinit ? "the unload returned while the scan was held" : "the unload waited for the held scan");
        }
        if (c.nestedInit)
        {
            EXPECT_TRUE(report.deleteUnfinishedAtFirstDeinit) << "the first deinit waited for the delete";
            EXPECT_STREQ(report.rootAfterFirstDeinit, kRootAfterDelete) << "the first deinit stopped the delete";
            EXPECT_STREQ(report.instanceTrouble, "") << "after the first deinit";
        }
        EXPECT_TRUE(report.threadsAsBefore) << "threads left: " << report.threadsLeft;
    }
}

// The library and JUCE go while a delete's removal is held in the module (the instance destroyed), then the removal
// is released and runs to its end: it must not reach for JUCE's message manager, which is gone. Under the
// ThreadSanitizer build (scripts/tsan.sh) such a touch is reported as a race.
TEST(ClapModuleUnload, ADeleteReleasedAfterJuceWentEndsWithoutIt)
{
    const auto path = modulePathFrom("KAV41_CLAP_TEST_MODULE");
    if (path.empty())
        GTEST_SKIP() << "KAV41_CLAP_TEST_MODULE is not set";

    const PresetRootOnDisk root;
    const auto aside = root.folder / ".orvane-Deleted.deleting";
    HeldReads removal;
    const auto threadsBefore = kav41test::threadNames();
    {
        TestHost host;
        auto module = std::make_unique<ModuleLoader>(path);
        ASSERT_TRUE(module->isLoaded()) << module->getError();
        auto instance = std::make_unique<PluginInstance>(*module, host, kPluginId);
        ASSERT_TRUE(*instance && instance->get()->init(instance->get()));
        auto* startJobs = findPresetJobsEntry(path);
        ASSERT_NE(startJobs, nullptr);

        const auto rootText = root.folder.string();
        const Kav41TestPresetJobs jobs{rootText.c_str(), true, 0, removal.readEnd(), false, 0, -1};
        ASSERT_STREQ(startJobs(&jobs), "");
        instance.reset();
        EXPECT_TRUE(waitUntil([] { return kav41test::hasThread("Preset Deletion"); }, kThreadsEndTimeoutMs));
        // The bank takes the removal's name on the deletion's thread, just before the first removal it holds.
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(aside); }, kThreadsEndTimeoutMs))
            << "the removal is not held";

        removal.release();
        EXPECT_TRUE(waitUntil([] { return !kav41test::hasThread("Preset Deletion"); }, kThreadsEndTimeoutMs));
        EXPECT_FALSE(std::filesystem::exists(aside));
        module.reset();
    }
    EXPECT_FALSE(kav41test::isMapped(path));
    EXPECT_TRUE(
        waitUntil([&] { return kav41test::threadsNamedOtherThan(threadsBefore).empty(); }, kThreadsEndTimeoutMs))
        << kav41test::joinedNames(kav41test::threadsNamedOtherThan(threadsBefore));
}
} // namespace kav41claptest
