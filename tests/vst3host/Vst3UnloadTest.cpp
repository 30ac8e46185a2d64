// The VST3 module loaded and unloaded as a host does it, many times in one process: dlopen, ModuleEntry, the factory,
// a component and its controller connected, played, torn down, ModuleExit, dlclose. JUCE's own hosting keeps every
// module it opened loaded until its shutdown, so this speaks to the module's interfaces directly.

#include "support/ProcessMemory.h"
#include "support/ThreadHold.h"
#include "support/Waiting.h"
#include "vst3host/HostProcess.h"
#include "vst3host/HostWindow.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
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

constexpr const char* kFreshProcessVariable = "KAV41_VST3_UNLOAD_FRESH_PROCESS";
constexpr int kFreshProcessTimeoutMs = 300000;

// Runs the current test again in a new copy of this program, with kFreshProcessVariable set, its output going where
// this process's goes; returns its wait status. It dies with this process, and is killed if it hangs.
int runThisTestInAFreshProcess()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string marker = std::string(kFreshProcessVariable) + "=1";
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.push_back(*variable);
    environment.push_back(const_cast<char*>(marker.c_str()));
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char brief[] = "--gtest_brief=1";
    char* arguments[] = {program, const_cast<char*>(filter.c_str()), brief, nullptr};

    std::fflush(nullptr);
    std::cout.flush();
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == parent)
            ::execve(program, arguments, environment.data());
        ::_exit(127);
    }
    if (child < 0)
        return -1;

    int status = -1;
    const bool ended =
        kav41test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, kFreshProcessTimeoutMs, 10);
    if (!ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    return status;
}

// The unload tests run in a fresh copy of this program: earlier tests of this process (JUCE's hosting keeps what it
// opened, and the loader keeps the module mapped) leave the module loaded and entered. True in that copy, where the
// caller goes on; false here, once it has ended.
bool inAFreshProcess()
{
    if (std::getenv(kFreshProcessVariable) != nullptr)
        return true;
    const auto status = runThisTestInAFreshProcess();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the fresh process ended with wait status " << status << " (its output is above)";
    return false;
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
    if (!inAFreshProcess())
        return;
    ASSERT_FALSE(kav41test::isMapped(path)) << "the module is loaded before the first cycle";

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

namespace
{
using Clock = std::chrono::steady_clock;
using kav41test::millisecondsSince;

constexpr int kBanks = 20, kCategoriesPerBank = 10, kPresetsPerCategory = 100; // 20,000 presets
constexpr int kLeftoverFiles = 20000;
// The editor's layout (editor/KV41Editor.h, KV41PluginWindowTopBar.cpp): 1100 wide at scale 1; the top bar's preset
// box from x = 411 (after the previous and next buttons, 21 wide, at 390), 202 wide, y 9 to 34. Its middle:
constexpr double kLayoutWidth = 1100.0;
constexpr int kPresetBoxMiddleX = 512, kPresetBoxMiddleY = 21;
constexpr int kClickAttempts = 5;
constexpr int kScanStartTimeoutMs = 3000;
constexpr int kRemovalStartTimeoutMs = 20000;
constexpr int kScanHoldMs = 300;        // how long the scan stays stopped after ModuleExit began
constexpr int kScanHoldLimitMs = 10000; // the latest the scan is let go, whatever the test does meanwhile
constexpr int kReleaseReportTimeoutMs = kScanHoldLimitMs; // the hold ends by its limit at the latest
constexpr int kThreadsEndTimeoutMs = 10000;

void writeSmallFile(const std::filesystem::path& file)
{
    static const char preset[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAV-41_SETTINGS Volume=\"0.5\"/>\r\n";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const auto written = ::write(fd, preset, sizeof(preset) - 1);
    ::close(fd);
}

int entriesIn(const std::filesystem::path& folder)
{
    int count = 0;
    if (auto* dir = ::opendir(folder.c_str()))
    {
        while (const auto* entry = ::readdir(dir))
            count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 ? 1 : 0;
        ::closedir(dir);
    }
    return count;
}

// The user's preset folder in the run's data folder, as the preset browser finds it: a big tree of banks, and a
// folder an interrupted delete left, which the browser's scan removes. Removed with the object.
class UserPresets
{
public:
    UserPresets()
    {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        folder = std::filesystem::path(dataHome != nullptr ? dataHome : ".") / "Vantreo" / "Presets" / "KAV-41";
        for (int b = 0; b < kBanks; ++b)
            for (int c = 0; c < kCategoriesPerBank; ++c)
            {
                const auto category = folder / ("Bank " + std::to_string(b)) / ("Category " + std::to_string(c));
                std::filesystem::create_directories(category);
                for (int p = 0; p < kPresetsPerCategory; ++p)
                    writeSmallFile(category / ("Preset " + std::to_string(p) + ".vtp"));
            }
        std::filesystem::create_directories(leftover());
        for (int i = 0; i < kLeftoverFiles; ++i)
            writeSmallFile(leftover() / ("Old " + std::to_string(i) + ".vtp"));
    }
    ~UserPresets()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path leftover() const { return folder / ".orvane-Old.deleting"; }

    std::filesystem::path folder;
};

// The host's side of an editor: its frame, with the Linux run loop through which the module's JUCE hands its file
// descriptors and timers to the host, so the host's main thread runs the module's messages as a real host's does.
class HostFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    explicit HostFrame(kav41host::HostWindow& windowIn)
        : window(windowIn)
    {
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            *object = static_cast<IPlugFrame*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            *object = static_cast<Linux::IRunLoop*>(this);
        else
            *object = nullptr;
        return *object != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override
    {
        if (view == nullptr || size == nullptr)
            return kInvalidArgument;
        window.resize(size->getWidth(), size->getHeight());
        return view->onSize(size);
    }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        handlers.erase(
            std::remove_if(handlers.begin(), handlers.end(), [handler](const auto& h) { return h.handler == handler; }),
            handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        timers.push_back(
            {handler, std::chrono::milliseconds(std::max<Linux::TimerInterval>(milliseconds, 1)), Clock::now()});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        timers.erase(
            std::remove_if(timers.begin(), timers.end(), [handler](const auto& t) { return t.handler == handler; }),
            timers.end());
        return kResultOk;
    }

    // The host's main loop for the given time: the registered descriptors that are ready, and the timers due.
    void pump(int milliseconds)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        do
        {
            std::vector<pollfd> polled;
            for (const auto& h : handlers)
                polled.push_back({h.fd, POLLIN, 0});
            ::poll(polled.data(), polled.size(), 2);

            for (const auto& p : polled)
                if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                    for (const auto& h : std::vector<Handler>(handlers)) // a callback may change the registrations
                        if (h.fd == p.fd && isRegistered(h))
                            h.handler->onFDIsSet(h.fd);

            for (auto& t : std::vector<Timer>(timers))
                if (Clock::now() >= t.due)
                {
                    for (auto& registered : timers)
                        if (registered.handler == t.handler)
                            registered.due = Clock::now() + registered.period;
                    t.handler->onTimer();
                }
        } while (Clock::now() < end);
    }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds period;
        Clock::time_point due;
    };

    bool isRegistered(const Handler& h) const
    {
        return std::any_of(handlers.begin(), handlers.end(),
                           [&h](const auto& other) { return other.handler == h.handler && other.fd == h.fd; });
    }

    kav41host::HostWindow& window;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};
} // namespace

// A user opens the preset browser (the click on the top bar's preset box starts a scan of a big preset folder, which
// also removes what an interrupted delete left there) and the host closes the editor, tears the plug-in down and
// unloads the module while the scan works. The scan's thread is stopped where it works, by a tracer in a child
// process (nothing in the module knows), from the removal until a while after ModuleExit began, so it certainly still
// runs when ModuleExit asks it to stop. ModuleExit waits for it to go on, see that and end: it returns only after the
// scan was let go, and no thread of the module is left when it does.
TEST(Vst3ModuleUnload, UnloadingWhileThePresetBrowsersScanWorksLeavesNothingRunning)
{
    const auto path = moduleBinary();
    ASSERT_TRUE(juce::File(path).existsAsFile()) << path;
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";
    if (const auto forbidden = kav41test::ThreadHold::whyTracingIsForbidden(); !forbidden.empty())
        GTEST_SKIP() << "the scan's thread cannot be held: " << forbidden;
    if (!inAFreshProcess())
        return;
    ASSERT_FALSE(kav41test::isMapped(path)) << "the module is loaded before the test loads it";

    const UserPresets presets;
    const auto threadsBefore = kav41test::threadNames();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto* moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    auto* getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    ASSERT_TRUE(moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr);
    ASSERT_TRUE(moduleEntry(handle));

    bool scanStarted = false, removalStarted = false, scannerRanAtExit = false, scannerHeldAtExit = false;
    std::optional<kav41test::ThreadHold> scanHold; // lets go and ends its child on every way out of the test
    Clock::time_point held;
    {
        auto* factory = getFactory();
        ASSERT_NE(factory, nullptr);
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info{};
            void* object = nullptr;
            if (factory->getClassInfo(i, &info) == kResultOk && !std::strcmp(info.category, kVstAudioEffectClass) &&
                factory->createInstance(info.cid, Vst::IComponent::iid, &object) == kResultOk)
                component = static_cast<Vst::IComponent*>(object);
        }
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->initialize(nullptr), kResultOk);
        TUID controllerId{};
        void* object = nullptr;
        if (component->getControllerClassId(controllerId) == kResultOk &&
            factory->createInstance(controllerId, Vst::IEditController::iid, &object) == kResultOk)
            controller = static_cast<Vst::IEditController*>(object);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->initialize(nullptr), kResultOk);
        auto* componentPoint = queryFrom<Vst::IConnectionPoint>(component);
        auto* controllerPoint = queryFrom<Vst::IConnectionPoint>(controller);
        ASSERT_TRUE(componentPoint != nullptr && controllerPoint != nullptr);
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);

        auto* view = controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        ViewRect size{};
        EXPECT_EQ(view->getSize(&size), kResultOk);
        kav41host::HostWindow window(std::max(size.getWidth(), 100), std::max(size.getHeight(), 100));
        ASSERT_TRUE(window.isOpen()) << "no X display or no XTest extension";
        HostFrame frame(window);
        EXPECT_EQ(view->setFrame(&frame), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(window.id()), kPlatformTypeX11EmbedWindowID), kResultTrue);
        frame.pump(500);
        EXPECT_GT(window.childWindowCount(), 0) << "the editor is not embedded";

        ASSERT_FALSE(kav41test::hasThread("Preset Scanner")) << "a scan runs before the browser opens";
        // The click, as a hand makes it; the editor may still be settling, so it is tried again until the scan runs.
        view->getSize(&size);
        const double scale = size.getWidth() / kLayoutWidth;
        for (int attempt = 0; attempt < kClickAttempts && !scanStarted; ++attempt)
        {
            window.movePointer(static_cast<int>(kPresetBoxMiddleX * scale),
                               static_cast<int>(kPresetBoxMiddleY * scale));
            frame.pump(100);
            window.setButton(true);
            frame.pump(100);
            window.setButton(false);
            const auto clicked = Clock::now();
            while (!scanStarted && millisecondsSince(clicked) < kScanStartTimeoutMs / kClickAttempts)
            {
                frame.pump(10);
                scanStarted = kav41test::hasThread("Preset Scanner");
            }
        }
        ASSERT_TRUE(scanStarted) << "the click on the preset box started no scan";

        const auto scanning = Clock::now();
        while (!removalStarted && millisecondsSince(scanning) < kRemovalStartTimeoutMs)
        {
            frame.pump(10);
            removalStarted = entriesIn(presets.leftover()) < kLeftoverFiles;
        }
        EXPECT_TRUE(removalStarted) << "the scan never began removing the leftover";

        const pid_t scanner = kav41test::threadIdNamed("Preset Scanner");
        EXPECT_NE(scanner, -1) << "the scan ended before it could be held";
        scanHold.emplace(scanner, std::chrono::milliseconds(kScanHoldLimitMs));
        EXPECT_TRUE(scanHold->isHolding()) << "the scan's thread could not be stopped: " << scanHold->failure();
        held = Clock::now();

        // The host closes the editor and tears the plug-in down while the scan works.
        view->removed();
        view->setFrame(nullptr);
        view->release();
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
        componentPoint->release();
        controllerPoint->release();
        controller->terminate();
        controller->release();
        component->terminate();
        component->release();
        factory->release();
        scannerRanAtExit = kav41test::hasThread("Preset Scanner");
        scannerHeldAtExit = kav41test::isStoppedByTracer(scanner);
    }

    const auto exitStart = Clock::now();
    scanHold->releaseAfter(std::chrono::milliseconds(kScanHoldMs));
    moduleExit();
    const double exitMs = millisecondsSince(exitStart);
    const auto threadsAfterExit = kav41test::threadsNamedOtherThan(threadsBefore);
    const auto release = scanHold->waitForRelease(std::chrono::milliseconds(kReleaseReportTimeoutMs));
    const double releasedMs = std::chrono::duration<double, std::milli>(release.at - exitStart).count();
    dlclose(handle);

    // Whether the code goes is the loader's choice: the module defines unique symbols (from the C++ library's
    // headers), which the loader never unloads, so the threads are what shows that nothing of it runs on.
    std::cout << "scan running at ModuleExit: " << (scannerRanAtExit ? "yes" : "no")
              << ", held stopped: " << (scannerHeldAtExit ? "yes" : "no") << " (since "
              << std::chrono::duration<double, std::milli>(exitStart - held).count() << " ms); let go "
              << (release.reported ? std::to_string(static_cast<int>(releasedMs)) + " ms after ModuleExit began"
                                   : "never")
              << "; ModuleExit took " << exitMs << " ms; " << entriesIn(presets.leftover()) << " of " << kLeftoverFiles
              << " leftover files remain; the module is " << (kav41test::isMapped(path) ? "still" : "no longer")
              << " mapped\n";
    EXPECT_TRUE(scannerRanAtExit) << "the scan had ended before ModuleExit";
    EXPECT_TRUE(scannerHeldAtExit) << "the scan was not held stopped when ModuleExit began";
    EXPECT_TRUE(release.reported) << "the tracer never let the scan go";
    if (release.reported)
    {
        EXPECT_TRUE(release.onRequest) << "the scan was let go at the hold's limit, before ModuleExit began";
        EXPECT_GE(releasedMs, kScanHoldMs) << "the scan was let go sooner than the hold after ModuleExit began";
        EXPECT_GT(exitMs, releasedMs) << "ModuleExit returned while the scan was still held";
    }
    EXPECT_GE(exitMs, kScanHoldMs);
    EXPECT_EQ(kav41test::joinedNames(threadsAfterExit), "") << "threads running as ModuleExit returned";
    const auto end = Clock::now();
    while (!kav41test::threadsNamedOtherThan(threadsBefore).empty() && millisecondsSince(end) < kThreadsEndTimeoutMs)
        kav41host::pumpMessages(10);
    EXPECT_EQ(kav41test::joinedNames(kav41test::threadsNamedOtherThan(threadsBefore)), "") << "threads left";
}
