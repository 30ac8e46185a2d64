// The VST3 module loaded and unloaded as a host does it, many times in one process: dlopen, ModuleEntry, the factory,
// a component and its controller connected, played, torn down, ModuleExit, dlclose. JUCE's own hosting keeps every
// module it opened loaded until its shutdown, so this speaks to the module's interfaces directly.

#include "support/ProcessMemory.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using namespace Steinberg;

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlockSize = 512;
constexpr int kBlocks = 48; // half a second, the spring ringing through it
constexpr int kWarmUpCycles = 2;
constexpr int kMeasuredCycles = 8;
// Measured per cycle: 23 kB resident and 6 kB allocated (the allocator's per-thread cache filling); the CLAP module
// leaving FFTW's planner behind at each unload grew by 245 kB and 163 kB.
constexpr double kHeapBoundKilobytes = 16.0;
constexpr double kResidentBoundKilobytes = 64.0;
constexpr double kFftStateKilobytes = 50.0; // FFTW's planner, wisdom and shared tables come to about 120 kB

std::string moduleBinary()
{
    const char* bundle = std::getenv("KAV41_VST3_BUNDLE");
    return bundle != nullptr ? std::string(bundle) + "/Contents/x86_64-linux/KAV-41.so" : "";
}

// Host-side interface objects live on the host's stack: reference counts are not theirs to end.
template <typename Interface> class HostObject : public Interface
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class EventList : public HostObject<Vst::IEventList>
{
public:
    std::vector<Vst::Event> events;

    int32 PLUGIN_API getEventCount() override { return static_cast<int32>(events.size()); }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;
        e = events[static_cast<std::size_t>(index)];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Vst::Event& e) override
    {
        events.push_back(e);
        return kResultOk;
    }
};

class ValueQueue : public HostObject<Vst::IParamValueQueue>
{
public:
    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        std::tie(sampleOffset, value) = points[static_cast<std::size_t>(index)];
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back(sampleOffset, value);
        return kResultOk;
    }
};

// At most one parameter's changes, which is all a cycle sends.
class ParameterChanges : public HostObject<Vst::IParameterChanges>
{
public:
    bool used = false;
    ValueQueue queue;

    int32 PLUGIN_API getParameterCount() override { return used ? 1 : 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return used && index == 0 ? &queue : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        if (used && queue.id != id)
            return nullptr;
        used = true;
        queue.id = id;
        index = 0;
        return &queue;
    }
};

template <typename Interface> Interface* queryFrom(FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface(Interface::iid, &result) == kResultOk
               ? static_cast<Interface*>(result)
               : nullptr;
}

bool titleIs(const Vst::String128 title, const char* name)
{
    for (std::size_t i = 0;; ++i)
    {
        if (static_cast<char16>(name[i]) != title[i])
            return false;
        if (name[i] == 0)
            return true;
    }
}

struct Cycle
{
    std::vector<float> left;         // the chord as played
    double heapFreedByExitKilobytes; // what the module gave back when the host called ModuleExit
};

// Loads the module, plays a chord with the spring on through one component, tears it down and unloads the module, as a
// host that scans plug-ins or drops one a session no longer uses does.
Cycle loadPlayAndUnload(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (handle == nullptr)
        return {};
    auto* moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    auto* getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    Cycle cycle{};

    if (moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr && moduleEntry(handle))
    {
        if (auto* factory = getFactory())
        {
            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo info{};
                if (factory->getClassInfo(i, &info) != kResultOk || std::strcmp(info.category, kVstAudioEffectClass))
                    continue;

                void* object = nullptr;
                if (factory->createInstance(info.cid, Vst::IComponent::iid, &object) != kResultOk)
                    continue;
                auto* component = static_cast<Vst::IComponent*>(object);
                EXPECT_EQ(component->initialize(nullptr), kResultOk);

                Vst::IEditController* controller = nullptr;
                TUID controllerId{};
                if (component->getControllerClassId(controllerId) == kResultOk &&
                    factory->createInstance(controllerId, Vst::IEditController::iid, &object) == kResultOk)
                {
                    controller = static_cast<Vst::IEditController*>(object);
                    EXPECT_EQ(controller->initialize(nullptr), kResultOk);
                }
                auto* componentPoint = queryFrom<Vst::IConnectionPoint>(component);
                auto* controllerPoint = queryFrom<Vst::IConnectionPoint>(controller);
                if (componentPoint != nullptr && controllerPoint != nullptr)
                {
                    componentPoint->connect(controllerPoint);
                    controllerPoint->connect(componentPoint);
                }

                ParameterChanges springOn;
                for (int32 p = 0; controller != nullptr && p < controller->getParameterCount(); ++p)
                {
                    Vst::ParameterInfo parameter{};
                    if (controller->getParameterInfo(p, parameter) == kResultOk &&
                        titleIs(parameter.title, "Spring Enable"))
                    {
                        int32 index = 0;
                        springOn.addParameterData(parameter.id, index)->addPoint(0, 1.0, index);
                    }
                }
                EXPECT_TRUE(springOn.used) << "no \"Spring Enable\" parameter";

                auto* processor = queryFrom<Vst::IAudioProcessor>(component);
                EXPECT_NE(processor, nullptr);
                if (processor != nullptr)
                {
                    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
                    component->activateBus(Vst::kEvent, Vst::kInput, 0, true);
                    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlockSize, kSampleRate};
                    EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
                    EXPECT_EQ(component->setActive(true), kResultOk);
                    processor->setProcessing(true);

                    std::vector<float> left(kBlockSize), right(kBlockSize);
                    float* channels[] = {left.data(), right.data()};
                    Vst::AudioBusBuffers output{};
                    output.numChannels = 2;
                    output.channelBuffers32 = channels;
                    Vst::ProcessContext context{};
                    context.sampleRate = kSampleRate;

                    for (int b = 0; b < kBlocks; ++b)
                    {
                        EventList notes;
                        ParameterChanges none;
                        if (b == 0)
                            for (int16 pitch : {60, 64, 67})
                            {
                                Vst::Event note{};
                                note.type = Vst::Event::kNoteOnEvent;
                                note.noteOn.pitch = pitch;
                                note.noteOn.velocity = 0.8f;
                                note.noteOn.noteId = -1;
                                notes.addEvent(note);
                            }
                        Vst::ProcessData data{};
                        data.processMode = Vst::kRealtime;
                        data.symbolicSampleSize = Vst::kSample32;
                        data.numSamples = kBlockSize;
                        data.numOutputs = 1;
                        data.outputs = &output;
                        data.inputEvents = &notes;
                        data.inputParameterChanges = b == 0 ? static_cast<Vst::IParameterChanges*>(&springOn) : &none;
                        data.processContext = &context;
                        EXPECT_EQ(processor->process(data), kResultOk);
                        context.projectTimeSamples += kBlockSize;
                        cycle.left.insert(cycle.left.end(), left.begin(), left.end());
                    }

                    processor->setProcessing(false);
                    component->setActive(false);
                    processor->release();
                }

                if (componentPoint != nullptr && controllerPoint != nullptr)
                {
                    componentPoint->disconnect(controllerPoint);
                    controllerPoint->disconnect(componentPoint);
                }
                if (componentPoint != nullptr)
                    componentPoint->release();
                if (controllerPoint != nullptr)
                    controllerPoint->release();
                if (controller != nullptr)
                {
                    controller->terminate();
                    controller->release();
                }
                component->terminate();
                component->release();
            }
            factory->release();
        }
        const double heapBeforeExit = kav41test::heapInUseMegabytes();
        moduleExit();
        cycle.heapFreedByExitKilobytes = (heapBeforeExit - kav41test::heapInUseMegabytes()) * 1024.0;
    }
    else
    {
        ADD_FAILURE() << "the module's entry points are missing or ModuleEntry refused";
    }

    dlclose(handle);
    return cycle;
}

double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}
} // namespace

// Plug-in scanners, hosts that unload plug-ins a session does not use, and a session reopened load and unload a module
// many times in one process. Each cycle here loads the module, plays it, tears its component down and unloads it: the
// process must not grow from cycle to cycle, and every load sounds like the first. The loader may keep the module
// mapped (a module defining unique symbols cannot be unloaded), so ModuleExit itself gives back the FFT state, and
// the next ModuleEntry starts it again.
TEST(Vst3ModuleUnload, LoadingPlayingAndUnloadingLeavesNothingBehind)
{
    const auto path = moduleBinary();
    ASSERT_TRUE(juce::File(path).existsAsFile()) << path;
    if (kav41test::isMapped(path))
        GTEST_SKIP() << "the module is loaded in this process already (JUCE's hosting keeps what it opened): the "
                        "unload test runs in a process of its own";

    std::vector<float> firstRender;
    int differentRenders = 0, cyclesUnmapped = 0;
    double leastFreedByExit = 1e9;
    const auto growth = kav41test::growthPerCycle(kWarmUpCycles, kav41test::measuredCyclesOr(kMeasuredCycles),
                                                  [&]
                                                  {
                                                      const auto cycle = loadPlayAndUnload(path);
                                                      const auto& render = cycle.left;
                                                      EXPECT_GT(rms(render), 1e-3);
                                                      leastFreedByExit =
                                                          std::min(leastFreedByExit, cycle.heapFreedByExitKilobytes);
                                                      if (firstRender.empty())
                                                          firstRender = render;
                                                      else if (render != firstRender)
                                                          ++differentRenders;
                                                      if (!kav41test::isMapped(path))
                                                          ++cyclesUnmapped;
                                                  });
    std::cout << path << ": " << growth.residentKilobytes << " kB resident, " << growth.heapKilobytes
              << " kB allocated per cycle; unmapped after " << cyclesUnmapped
              << " cycles; ModuleExit gave back at least " << leastFreedByExit << " kB\n";
    EXPECT_EQ(differentRenders, 0) << "a later load sounds different";
    EXPECT_GT(leastFreedByExit, kFftStateKilobytes) << "ModuleExit kept the module's FFT state";
    EXPECT_LT(growth.heapKilobytes, kHeapBoundKilobytes) << "allocations outlive the module's use";
    EXPECT_LT(growth.residentKilobytes, kResidentBoundKilobytes) << "the process grows with every load";
}
