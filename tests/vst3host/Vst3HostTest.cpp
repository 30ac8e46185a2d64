// The VST3 module as a host sees it: loaded from its bundle through JUCE's VST3 hosting, played, saved and restored.

#include "clap/SharedObjectLinks.h"
#include "clap/SystemFftwUser.h"
#include "support/ProcessMemory.h"
#include "support/XDisplay.h"
#include "vst3host/HostProcess.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 256;
constexpr int kNumParameters = 64;
constexpr int kWarmUpCycles = 2; // the module's first instance starts what lives as long as the module
constexpr int kMeasuredCycles = 10;
constexpr double kHeapGrowthBoundMegabytes = 1.0; // an instance holds about 25 MB; a leak of 100 KB a cycle fails
constexpr int kSessionInstances = 4;

juce::File bundle()
{
    const char* path = std::getenv("KAV41_VST3_BUNDLE");
    return juce::File(path != nullptr ? juce::String(path) : juce::String());
}

struct Host
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    Host() { format.findAllTypesForFile(types, bundle().getFullPathName()); }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        if (types.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], kSampleRate, kBlockSize, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        return instance;
    }
};

// Host-visible parameters without what the VST3 client adds: the MIDI controller proxies and its own bypass.
juce::Array<juce::AudioProcessorParameter*> productParameters(juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (!parameter->getName(64).startsWith("MIDI CC ") && parameter != instance.getBypassParameter())
            result.add(parameter);
    return result;
}

juce::AudioProcessorParameter* find(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : productParameters(instance))
        if (parameter->getName(64) == name)
            return parameter;
    return nullptr;
}

// Plays a C major chord for a second and releases it; returns the whole stereo render.
juce::AudioBuffer<float> playChord(juce::AudioPluginInstance& instance)
{
    instance.setPlayConfigDetails(0, 2, kSampleRate, kBlockSize);
    instance.prepareToPlay(kSampleRate, kBlockSize);

    constexpr int kNumBlocks = static_cast<int>(kSampleRate * 1.5) / kBlockSize;
    juce::AudioBuffer<float> render(2, kNumBlocks * kBlockSize);
    juce::AudioBuffer<float> block(2, kBlockSize);

    for (int b = 0; b < kNumBlocks; ++b)
    {
        juce::MidiBuffer midi;
        for (int note : {60, 64, 67})
        {
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 10);
            if (b == kNumBlocks * 2 / 3)
                midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
        }

        block.clear();
        instance.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            render.copyFrom(ch, b * kBlockSize, block, ch, 0, kBlockSize);
    }

    instance.releaseResources();
    return render;
}
} // namespace

TEST(Vst3Module, FactoryDescribesTheInstrument)
{
    Host host;
    ASSERT_EQ(host.types.size(), 1) << "no plug-in found in " << bundle().getFullPathName();
    const auto& d = *host.types[0];

    EXPECT_EQ(d.name, "KAV-41");
    EXPECT_EQ(d.manufacturerName, "Vantreo");
    EXPECT_EQ(d.version, "1.1.0");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_TRUE(d.category.contains("Instrument"));
    EXPECT_TRUE(d.category.contains("Synth"));
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 2);
    EXPECT_TRUE(bundle().getChildFile("Contents/x86_64-linux/KAV-41.so").existsAsFile());
}

TEST(Vst3Module, ListsTheSixtyFourParameters)
{
    Host host;
    auto instance = host.create();
    ASSERT_NE(instance, nullptr);

    const auto parameters = productParameters(*instance);
    ASSERT_EQ(parameters.size(), kNumParameters);
    EXPECT_EQ(parameters.getFirst()->getName(64), "Vibrato Depth");
    EXPECT_EQ(parameters.getLast()->getName(64), "Transpose");
    EXPECT_EQ(parameters[30]->getName(64), "Bypass");
    EXPECT_EQ(parameters[30]->getValue(), 1.0f);
    EXPECT_EQ(parameters[3]->getCurrentValueAsText(), "SINE");
    EXPECT_EQ(parameters[1]->getCurrentValueAsText(), "3.46Hz");
}

TEST(Vst3Module, TheFactoryProgramHasAName)
{
    // What Steinberg's validator asks of the one program list: every program has a name.
    Host host;
    auto instance = host.create();
    ASSERT_NE(instance, nullptr);

    struct ComponentOfInstance : juce::ExtensionsVisitor
    {
        Steinberg::FUnknown* component = nullptr;
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    instance->getExtensions(visitor);
    auto* component = visitor.component;
    ASSERT_NE(component, nullptr);
    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
    ASSERT_EQ(component->queryInterface(Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**>(&unitInfo)),
              Steinberg::kResultOk);
    ASSERT_NE(unitInfo, nullptr);

    ASSERT_EQ(unitInfo->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list{};
    ASSERT_EQ(unitInfo->getProgramListInfo(0, list), Steinberg::kResultOk);
    ASSERT_EQ(list.programCount, 1);

    Steinberg::Vst::String128 name{};
    ASSERT_EQ(unitInfo->getProgramName(list.id, 0, name), Steinberg::kResultOk);
    const juce::String text(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name)));
    EXPECT_EQ(text, "(Init)");

    unitInfo->release();
}

// A few parameters away from their defaults, effects included. Every instance draws its own random seeds, so the
// units with random sources (the echo's wow, flutter and noise) stay off where instances are compared.
void changeParameters(juce::AudioPluginInstance& instance)
{
    for (auto [name, value] : {std::pair{"Organ II", 1.0f},
                               {"Strings 4", 1.0f},
                               {"Volume", 0.7f},
                               {"Drive Enable", 1.0f},
                               {"Phaser Enable", 1.0f},
                               {"Vibrato Depth", 0.3f}})
    {
        auto* parameter = find(instance, name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->setValueNotifyingHost(value);
    }
}

TEST(Vst3Module, PlaysAChordAndRestoresStateIntoASecondInstance)
{
    Host host;
    auto first = host.create();
    ASSERT_NE(first, nullptr);
    changeParameters(*first);

    const auto firstRender = playChord(*first);
    const int released = firstRender.getNumSamples() * 2 / 3;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT(firstRender.getRMSLevel(ch, kBlockSize, released - kBlockSize), 0.01f) << "channel " << ch;
        EXPECT_LE(firstRender.getMagnitude(ch, 0, firstRender.getNumSamples()), 3.0f);
    }

    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto second = host.create();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    const auto a = productParameters(*first);
    const auto b = productParameters(*second);
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_FLOAT_EQ(a[i]->getValue(), b[i]->getValue()) << a[i]->getName(64);

    // The restored instance sounds exactly like a fresh one given the same settings directly.
    auto direct = host.create();
    ASSERT_NE(direct, nullptr);
    changeParameters(*direct);

    const auto restored = playChord(*second);
    const auto expected = playChord(*direct);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ(restored.getSample(ch, i), expected.getSample(ch, i)) << "channel " << ch << " sample " << i;
}

TEST(Vst3Module, EditorOpensAndClosesTwentyTimesWhileAudioRuns)
{
    Host host;
    auto instance = host.create();
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());
    instance->setPlayConfigDetails(0, 2, kSampleRate, kBlockSize);
    instance->prepareToPlay(kSampleRate, kBlockSize);

    std::atomic<bool> stop{false}, sane{true};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, kBlockSize);
            for (int b = 0; !stop; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0)
                    for (int note : {60, 64, 67})
                        midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
                block.clear();
                instance->processBlock(block, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < kBlockSize; ++i)
                        if (!std::isfinite(block.getSample(ch, i)) || std::abs(block.getSample(ch, i)) > 3.0f)
                            sane = false;
                ++blocks;
            }
        });

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 1100) << "the instrument's own editor at its design size";
        EXPECT_EQ(editor->getHeight(), 715);

        const int before = blocks.load();
        kav41host::pumpMessages(60); // the editor's timers run
        editor.reset();
        while (blocks.load() < before + 2)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();
    instance->releaseResources();
    EXPECT_TRUE(sane);
}

// The module carries FFTW inside: loading it needs no libfftw3f, and none of FFTW's symbols (fftwf_, and the Fortran
// sfftw_ entry points) is in its dynamic symbol table, where the host or another module could bind to them or they to
// another FFTW. The entry points a host looks up are still exported.
TEST(Vst3Module, CarriesItsOwnFftwAndExportsNoneOfIt)
{
    const auto links = kav41test::SharedObjectLinks::read(
        bundle().getChildFile("Contents/x86_64-linux/KAV-41.so").getFullPathName().toStdString());
    ASSERT_TRUE(links.valid);
    EXPECT_NE(std::find(links.needed.begin(), links.needed.end(), "libc.so.6"), links.needed.end());
    for (const auto& library : links.needed)
        EXPECT_EQ(library.find("fftw"), std::string::npos) << library;

    std::set<std::string> exported;
    for (const auto& symbol : links.symbols)
    {
        EXPECT_EQ(symbol.name.find("fftw"), std::string::npos) << symbol.name;
        if (symbol.defined)
            exported.insert(symbol.name);
    }
    for (const char* entryPoint : {"GetPluginFactory", "ModuleEntry", "ModuleExit"})
        EXPECT_EQ(exported.count(entryPoint), 1u) << entryPoint;
}

// Another FFTW user in the host process forgets FFTW's wisdom and measures plans of its own between two instances.
// The module's FFT is its own: the later instance sounds exactly like the earlier one, and the module's planning
// leaves the other user's wisdom as it was.
TEST(Vst3Module, AnotherFftwUserInTheProcessChangesNeitherTheSoundNorIsChangedByIt)
{
    Host host;
    auto render = [&host](float springEnable)
    {
        auto instance = host.create();
        if (instance == nullptr)
            return juce::AudioBuffer<float>();
        auto* spring = find(*instance, "Spring Enable");
        EXPECT_NE(spring, nullptr);
        if (spring != nullptr)
            spring->setValueNotifyingHost(springEnable);
        return playChord(*instance);
    };
    auto sameSamples = [](const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (!std::equal(a.getReadPointer(ch), a.getReadPointer(ch) + a.getNumSamples(), b.getReadPointer(ch)))
                return false;
        return true;
    };

    const auto before = render(1.0f);
    ASSERT_GT(before.getRMSLevel(0, 0, before.getNumSamples()), 0.01f);
    EXPECT_FALSE(sameSamples(before, render(0.0f))) << "the spring, and with it the FFT, is not heard";

    const auto otherUsersWisdom = kav41test::SystemFftwUser::forgetWisdomAndMeasurePlans();
    const auto after = render(1.0f);
    EXPECT_TRUE(sameSamples(after, before)) << "the later instance sounds different";
    EXPECT_TRUE(kav41test::SystemFftwUser::wisdom() == otherUsersWisdom)
        << "the module's planning changed the other's wisdom";
}

// What a host does with instances it scans, or loads and drops again: play each, perhaps open and close its editor,
// destroy it. The allocations of every arena, the host's and the module's alike (both are ours here), and the threads
// running come back to where they were, cycle after cycle.
TEST(Vst3Module, CreateDestroyCyclesGiveBackTheirMemoryAndThreads)
{
    struct Case
    {
        const char* name;
        bool besideAnotherInstance; // else every instance of the module goes each cycle
        bool openEditor;
    };
    const Case cases[] = {{"every instance released each cycle", false, false},
                          {"beside an instance that stays, editor opened and closed", true, true}};

    Host host;
    ASSERT_FALSE(host.types.isEmpty());

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<juce::AudioPluginInstance> stays;
        if (c.besideAnotherInstance)
            stays = host.create();

        auto cycle = [&host, &c]
        {
            auto instance = host.create();
            ASSERT_NE(instance, nullptr);
            playChord(*instance);
            if (c.openEditor)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
                ASSERT_NE(editor, nullptr);
                kav41host::pumpMessages(20);
            }
            instance.reset();
            kav41host::pumpMessages(20);
        };

        for (int i = 0; i < kWarmUpCycles; ++i)
            cycle();
        const double heapBefore = kav41test::heapInUseMegabytes();
        const int threadsBefore = kav41host::threadCount();

        for (int i = 0; i < kMeasuredCycles; ++i)
            cycle();

        EXPECT_LT(kav41test::heapInUseMegabytes() - heapBefore, kHeapGrowthBoundMegabytes);
        EXPECT_EQ(kav41host::threadCount(), threadsBefore);
    }
}

// Freed memory the allocator keeps stays resident: once a host has released every instance, what they held goes back
// to the system.
TEST(Vst3Module, ReleasingEveryInstanceGivesTheirMemoryBackToTheSystem)
{
    Host host;
    ASSERT_FALSE(host.types.isEmpty());
    host.create().reset(); // the module's one-time caches
    kav41host::pumpMessages(20);
    const double residentBefore = kav41test::residentMegabytes();

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> session;
    for (int i = 0; i < kSessionInstances; ++i)
    {
        session.push_back(host.create());
        ASSERT_NE(session.back(), nullptr);
        playChord(*session.back());
    }
    const double residentWithSession = kav41test::residentMegabytes();

    session.clear();
    kav41host::pumpMessages(20);
    const double residentAfter = kav41test::residentMegabytes();

    const double held = residentWithSession - residentBefore;
    EXPECT_GT(held, 2.0 * kSessionInstances) << "the session holds too little for the check below to mean anything";
    EXPECT_LT(residentAfter - residentBefore, held / 4)
        << "before " << residentBefore << " MB, with " << kSessionInstances << " instances " << residentWithSession
        << " MB, after release " << residentAfter << " MB";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // The module keeps its settings under XDG_DATA_HOME: give it a folder of its own, not the user's.
    const auto dataHome =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("kav41-vst3host-", "", false);
    dataHome.createDirectory();
    setenv("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    // The BBD noise is a random source of its own per instance: off, so instances can be compared sample for sample.
    const auto settingsFile = dataHome.getChildFile("Vantreo/Settings/KAV-41.vts");
    settingsFile.getParentDirectory().createDirectory();
    settingsFile.replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAV-41_GLOBAL_SETTINGS BBDNoise=\"0\"/>\r\n");
    // A young notifications cache: the module's processors do not ask the maker's service.
    dataHome.getChildFile("Vantreo/Temp/News/KAV-41.vtn").create();

    // Without a window manager the editors raise harmless X errors; Xlib's own handler would end the run.
    kav41test::installXErrorHandler();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    dataHome.deleteRecursively();
    return result;
}
